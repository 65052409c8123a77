/*
 * Builds the single line typed into a fresh remote shell: exports, then a folder change, then the
 * startup command. The steps are joined with " && ", so each runs only if the one before
 * succeeded. Values and the path are quoted to stay plain text, while the command is left bare for
 * the shell to interpret. One control character in any of them gives up the whole line.
 */
#include "app/features/sessions/shell_start_line.h"

#include "app/core/control_characters.h"
#include "app/core/trimmed.h"

#include <algorithm>

namespace vesk {
namespace {

// A name a POSIX shell takes for a variable: a letter or underscore, then letters, digits and
// underscores (ASCII only).
bool isShellName(const std::string& name) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.empty() || !(letter(name[0]) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || c == '_' || (c >= '0' && c <= '9'); });
}

} // namespace

// Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s', and empty
// text becomes ''.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::optional<std::string> shellStartLine(const std::vector<std::string>& rejected,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& initialPath, const std::string& startupCommand) {
  std::vector<std::string> refused;
  for (const std::string& entry : rejected) {
    if (!entry.starts_with("env:")) continue;
    const std::string name = entry.substr(4);
    // A name refused twice is exported once, at its first place.
    if (std::find(refused.begin(), refused.end(), name) == refused.end()) refused.push_back(name);
  }
  std::vector<std::string> commands;
  for (const std::string& name : refused) {
    // The name goes into the line unquoted, so it must be a plain variable name.
    if (!isShellName(name)) continue;
    std::string value;
    for (const auto& [key, set] : environment) {
      if (key == name) {
        value = set;
        break;
      }
    }
    if (hasControlCharacters(value)) return std::nullopt;
    commands.push_back("export " + name + "=" + shellQuote(value));
  }
  if (const std::string path = trimmed(initialPath); !path.empty()) {
    if (hasControlCharacters(path)) return std::nullopt;
    commands.push_back("cd " + shellQuote(path));
  }
  if (const std::string command = trimmed(startupCommand); !command.empty()) {
    if (hasControlCharacters(command)) return std::nullopt;
    commands.push_back(command);
  }
  if (commands.empty()) return std::string();
  std::string line;
  // LANG refused with value C, folder /srv and command ls give: export LANG='C' && cd '/srv' && ls
  for (const std::string& command : commands) line += (line.empty() ? "" : " && ") + command;
  return line + "\n";
}

} // namespace vesk
