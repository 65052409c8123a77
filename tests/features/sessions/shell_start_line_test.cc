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
    std::string line;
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shellStartLine(c.rejected, c.environment, c.initialPath, c.startupCommand), c.line);
  }
}

} // namespace
} // namespace vesk
