/*
 * Turns the text a host prints about itself into an id and a name of limited length, and picks the
 * glyph for an id. HostOs::parse trims the output, tries the os-release form, then the Windows
 * banner, then uname, and passes the result through keptId and keptName. The same two functions
 * bound values read back from stored records. Ids are compared in lower case with kMarks, which
 * both isRecognized and markFor search.
 */
#include "app/models/host_os.h"

#include "app/core/control_characters.h"
#include "app/core/trimmed.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// What markFor gives for a nonempty id that is not in kMarks, such as the plain "linux" that
// fromOsRelease falls back to.
constexpr char32_t kGenericLinux = 0xF17C;

// Every recognised id and its mark, in this order.
constexpr std::array<std::pair<std::string_view, char32_t>, 25> kMarks{{
    {"ubuntu", 0xF7DF},
    {"debian", 0xE60B},
    {"raspbian", 0xF7BB},
    {"fedora", 0xF798},
    {"centos", 0xF789},
    {"rhel", 0xF7BC},
    {"redhat", 0xF7BC},
    {"rocky", 0xF7BC},
    {"almalinux", 0xF7BC},
    {"ol", 0xF7BC},
    {"opensuse", 0xE62B},
    {"opensuse-leap", 0xE62B},
    {"opensuse-tumbleweed", 0xE62B},
    {"arch", 0xE867},
    {"archarm", 0xE867},
    {"manjaro", 0xE867},
    {"endeavouros", 0xE867},
    {"sles", 0xF7D6}, // SUSE
    {"suse", 0xF7D6},
    {"freebsd", 0xF3A4}, // the BSDs share FreeBSD's mark
    {"openbsd", 0xF3A4},
    {"netbsd", 0xF3A4},
    {"darwin", 0xF179}, // Apple
    {"macos", 0xF179},
    {"windows", 0xF17A},
}};

// Ids are ASCII.
std::string lowered(std::string_view text) {
  // A view need not end in a NUL, so its length goes along. The buffer GLib returns belongs to
  // this function, hence the copy and g_free.
  gchar* lower = g_ascii_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string result = lower;
  g_free(lower);
  return result;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> all;
  for (std::string word; stream >> word;) all.push_back(word);
  return all;
}

std::string unquoted(std::string value) {
  // The size check keeps a lone quote as it is: its front and back are the same character, and
  // size() - 2 would wrap around.
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// An ID with a mark of its own wins; otherwise the first marked entry of ID_LIKE replaces it, and
// without one ID stays. ID=linuxmint with ID_LIKE="ubuntu debian" gives the id "ubuntu", while the
// name still comes from PRETTY_NAME.
HostOs fromOsRelease(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    // Only the first "=" splits, so a value may contain more of them. Trimming comes before
    // unquoting, as a trailing blank would hide the closing quote. A repeated key keeps its last
    // value.
    fields[trimmed(line.substr(0, equals))] = unquoted(trimmed(line.substr(equals + 1)));
  }
  const auto field = [&](const char* key) {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
  };
  std::string id = HostOs::keptId(field("ID"));
  if (!HostOs::isRecognized(id)) {
    for (const std::string& like : words(lowered(field("ID_LIKE")))) {
      if (HostOs::isRecognized(like)) {
        id = like;
        break;
      }
    }
  }
  std::string name = field("PRETTY_NAME");
  if (name.empty()) name = trimmed(field("NAME") + " " + field("VERSION"));
  if (id.empty() && name.empty()) return {};
  if (id.empty()) id = "linux";
  return HostOs{.id = id, .name = name.empty() ? id : name};
}

// "Microsoft Windows [Version 10.0.22631.3447]"
HostOs fromWindowsVersion(const std::string& text) {
  static constexpr std::string_view kMark = "Microsoft Windows [Version ";
  const std::size_t at = text.find(kMark);
  if (at == std::string::npos) return {};
  const std::size_t start = at + kMark.size();
  std::size_t end = start;
  while (end < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
    ++end;
  }
  // A version without characters, or one not closed by "]", counts as no Windows banner at all.
  if (end == start || end >= text.size() || text[end] != ']') return {};
  const std::string version = text.substr(start, end - start);
  std::vector<std::string> parts;
  std::istringstream numbers(version);
  for (std::string part; std::getline(numbers, part, '.');) parts.push_back(part);
  // Windows 11 still reports version 10.0, so the build number in the third part decides: 22631 is
  // at least 22000 and gives "Windows 11 (10.0.22631.3447)", 19045 gives plain "Windows". The
  // checks before std::stol keep it from throwing on an empty part, as in "10.0..1", or on a
  // number too long for a 32-bit long.
  const bool eleven =
      parts.size() > 2 && !parts[2].empty() && parts[2].size() < 10 && std::stol(parts[2]) >= 22000;
  return HostOs{.id = "windows",
                .name = std::string(eleven ? "Windows 11" : "Windows") + " (" + version + ")"};
}

HostOs parsedOs(const std::string& output) {
  const std::string text = trimmed(output);
  if (text.empty()) return {};
  // One "=" anywhere commits to the os-release form; the later forms are not tried even if it
  // yields nothing.
  if (text.find('=') != std::string::npos) return fromOsRelease(text);
  if (HostOs windows = fromWindowsVersion(text); !windows.id.empty()) return windows;
  const std::vector<std::string> uname = words(text);
  // Relies on the early return for empty text: without a word, uname[0] would not exist.
  const std::string system = lowered(uname[0]);
  if (system == "darwin") {
    return HostOs{.id = "darwin",
                  .name = trimmed("macOS (Darwin " + (uname.size() > 1 ? uname[1] : "") + ")")};
  }
  if (system == "freebsd" || system == "openbsd" || system == "netbsd" || system == "linux") {
    // Only the first line becomes the name, so anything printed after it is dropped.
    return HostOs{.id = system, .name = text.substr(0, text.find('\n'))};
  }
  return {};
}

} // namespace

HostOs HostOs::parse(const std::string& output) {
  const HostOs found = parsedOs(output);
  return HostOs{.id = keptId(found.id), .name = keptName(found.name)};
}

// Other characters are dropped, not replaced, and do not count towards the limit: "Red Hat"
// becomes "redhat".
std::string HostOs::keptId(const std::string& id) {
  constexpr std::size_t kLongest = 32;
  std::string kept;
  for (const char c : lowered(id)) {
    if (kept.size() == kLongest) break;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') {
      kept += c;
    }
  }
  return kept;
}

std::string HostOs::keptName(const std::string& name) {
  constexpr glong kLongest = 128;
  // Repairing comes first because the GLib calls below, which count and step over characters, need
  // valid UTF-8.
  gchar* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
  std::string kept = withoutControls(valid);
  g_free(valid);
  if (g_utf8_strlen(kept.c_str(), static_cast<gssize>(kept.size())) > kLongest) {
    // Turns the position of character 128 into a byte count, so the cut never splits a character:
    // 200 two-byte characters are cut to 256 bytes.
    kept.resize(static_cast<std::size_t>(g_utf8_offset_to_pointer(kept.c_str(), kLongest) -
                                         kept.c_str()));
  }
  // Trimmed last, since the cut can leave a blank at the end.
  return trimmed(kept);
}

bool HostOs::isRecognized(const std::string& id) {
  const std::string lower = lowered(id);
  return std::any_of(kMarks.begin(), kMarks.end(),
                     [&](const auto& mark) { return mark.first == lower; });
}

std::optional<char32_t> HostOs::markFor(const std::string& id) {
  if (id.empty()) return std::nullopt;
  const std::string lower = lowered(id);
  for (const auto& [known, glyph] : kMarks) {
    if (known == lower) return glyph;
  }
  return kGenericLinux;
}

} // namespace vesk
