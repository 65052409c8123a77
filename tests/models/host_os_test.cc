// What the answers of os-release, uname and the Windows version command say a host runs, and
// the mark each system gets.
#include "app/models/host_os.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(HostOsTest, AnswersAreReadIntoAnIdAndAName) {
  const struct {
    std::string answer;
    HostOs os;
  } cases[] = {
      {"NAME=\"Linux Mint\"\nID=linuxmint\nID_LIKE=\"ubuntu debian\"\n"
       "PRETTY_NAME=\"Linux Mint 21.3\"\n",
       {"ubuntu", "Linux Mint 21.3"}},
      {"ID=nixos\nID_LIKE=\"something-else\"\nNAME=NixOS\nVERSION='24.05'\n",
       {"nixos", "NixOS 24.05"}},
      {"NAME=Gentoo\n", {"linux", "Gentoo"}},
      {"ID=Debian\nNAME=\"\nVERSION=12\n", {"debian", "\" 12"}}, // a lone quote stays as it is
      {"ID=RHEL\n", {"rhel", "rhel"}},
      {"Darwin 23.4.0", {"darwin", "macOS (Darwin 23.4.0)"}},
      {"FreeBSD 14.0-RELEASE", {"freebsd", "FreeBSD 14.0-RELEASE"}},
      {"\r\nMicrosoft Windows [Version 10.0.22631.3447]\r\n",
       {"windows", "Windows 11 (10.0.22631.3447)"}},
      {"Microsoft Windows [Version 10.0.19045.4291]", {"windows", "Windows (10.0.19045.4291)"}},
      {"sh: 1: cmd: not found", {}},
      // What a host prints is bounded and shown as plain text.
      {"ID=\"evil\x1b[2J\"\nPRETTY_NAME=\"Evil\xe2\x80\xae OS\x1b[31m " + std::string(300, 'x') + "\"\n",
       {"evil2j", "Evil OS[31m " + std::string(116, 'x')}},
      {"ID=" + std::string(40, 'a') + "\nNAME=A\n", {std::string(32, 'a'), "A"}},
      {"ID=\xe2\x98\x83\nNAME=Snow\n", {"linux", "Snow"}},
      {"Linux 6.1.0-18-amd64\n" + std::string(5000, 'z'), {"linux", "Linux 6.1.0-18-amd64"}},
      {"  \n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(HostOs::parse(c.answer), c.os) << c.answer;
}

TEST(HostOsTest, MarksFollowTheTableAndUnknownSystemsGetTheGenericOne) {
  EXPECT_EQ(HostOs::markFor("RHEL"), 0xF7BC);
  EXPECT_EQ(HostOs::markFor("almalinux"), 0xF7BC);
  EXPECT_EQ(HostOs::markFor("nixos"), 0xF17C);
  EXPECT_EQ(HostOs::markFor(""), std::nullopt);
  EXPECT_TRUE(HostOs::isRecognized("OpenSUSE-Leap"));
  EXPECT_FALSE(HostOs::isRecognized("linuxmint"));
}

} // namespace
} // namespace vesk
