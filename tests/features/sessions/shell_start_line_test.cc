// The line a new remote shell is sent: refused variables exported, the start folder, the startup
// command.
#include "app/features/sessions/shell_start_line.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ShellStartLineTest, ExportsRefusedNamesThenChangesFolderThenRunsTheCommand) {
  struct Case {
    std::vector<std::string> rejected;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string initialPath;
    std::string startupCommand;
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {{"env:LANG", "agent"},
       {{"LANG", "C.UTF-8"}},
       "/srv/app",
       "ls",
       "export LANG='C.UTF-8' && cd '/srv/app' && ls\n"},
      // A name no shell takes is skipped; a quote survives; a refusal named twice is one export;
      // a variable the server took is not sent again.
      {{"env:MY-VAR", "env:NOTE", "env:NOTE"},
       {{"MY-VAR", "x"}, {"NOTE", "it's"}, {"TAKEN", "y"}},
       "",
       "",
       "export NOTE='it'\\''s'\n"},
      {{"env:GONE"}, {}, "", "", "export GONE=''\n"},
      {{}, {}, "  ", " htop ", "htop\n"},
      {{}, {{"TAKEN", "y"}}, "  /home/ada/my dir ", "", "cd '/home/ada/my dir'\n"},
      {{}, {}, "", " \t", ""},
      // Typed into a terminal, a control character acts before the quotes can hold it (Ctrl+U
      // erases the export, a line end runs what follows): nothing is sent.
      {{"env:X"}, {{"X", "x\x15touch /tmp/pwned #"}}, "", "", std::nullopt},
      {{}, {}, "/srv\nrm -rf ~", "", std::nullopt},
      {{}, {}, "", "ls\x1b[A", std::nullopt},
      {{}, {}, "", "ls\x7f", std::nullopt},
      {{}, {}, "/srv/caf\xc2\x9b", "", std::nullopt},
      {{}, {}, "/srv/\x9b" "31m", "", std::nullopt}, // a lone C1 byte, not UTF-8
      {{"env:X"}, {{"X", "caf\xc3\xa9 \xe2\x82\xac"}}, "", "", "export X='caf\xc3\xa9 \xe2\x82\xac'\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shellStartLine(c.rejected, c.environment, c.initialPath, c.startupCommand), c.line)
        << c.initialPath << c.startupCommand;
  }
}

} // namespace
} // namespace vesk
