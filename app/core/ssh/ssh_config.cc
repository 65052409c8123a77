/*
 * Turns OpenSSH client configuration text into one resolved record per named host, and writes such
 * records back as text. Reader splits the text and its Include files into a flat list of blocks in
 * reading order; SectionIndex then picks the blocks that apply to an alias, and resolve() folds
 * their options together. Order carries meaning throughout, because for most options the first
 * value found wins. The export escapes and quotes values so that splitConfigArguments() and
 * resolve() read them back.
 */
#include "app/core/ssh/ssh_config.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>
#include <map>
#include <set>

namespace vesk {
namespace {

struct Option {
  std::string keyword; // lower case
  std::vector<std::string> arguments;
  // The text after the keyword with its quotes and backslashes intact, for commands that must not
  // be split into arguments.
  std::string raw;
};

struct Section {
  std::vector<std::string> patterns; // none: the leading block, or "Host" alone
  // Options under a Match line are collected here but apply to no alias, since SectionIndex leaves
  // these blocks out.
  bool match = false;
  std::vector<Option> options;
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string lowered(std::string_view text) {
  std::string result(text);
  // tolower() is undefined for negative values, which bytes above 0x7f would be where char is
  // signed.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// "*" any run, "?" one character, everything else itself; the whole text must match.
bool globMatches(std::string_view pattern, std::string_view text, bool ignoreCase) {
  const auto same = [ignoreCase](char a, char b) {
    return ignoreCase ? std::tolower(static_cast<unsigned char>(a)) ==
                            std::tolower(static_cast<unsigned char>(b))
                      : a == b;
  };
  // Iterative, with one point to come back to: linear in practice, never recursive.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  // On a mismatch the latest "*" swallows one more character and matching resumes after it. For
  // "*.ab" against "x.a.ab", ".a" matches at 1, fails at the second dot, and the retries succeed
  // from 3.
  while (t < text.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], text[t])))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so anything left in the pattern besides trailing stars has nothing to
  // match.
  return p == pattern.size();
}

// A negated pattern wins wherever it stands: "web* !web2" matches web1 but not web2. A list of
// negations alone matches nothing.
bool hostMatches(const std::string& alias, const std::vector<std::string>& patterns) {
  bool matched = false;
  for (const std::string& pattern : patterns) {
    if (pattern.starts_with('!')) {
      if (globMatches(std::string_view(pattern).substr(1), alias, true)) return false;
    } else if (globMatches(pattern, alias, true)) {
      matched = true;
    }
  }
  return matched;
}

// Wildcards and negations select hosts without naming one, so they do not become entries of the
// result.
bool isConcrete(const std::string& pattern) {
  return !pattern.starts_with('!') && pattern.find_first_of("*?") == std::string::npos;
}

std::string expandHome(std::string path, const std::string& home) {
  // The search continues behind the inserted text, so a home folder that itself contains "%d"
  // cannot make this loop for ever.
  for (std::size_t at = path.find("%d"); at != std::string::npos;
       at = path.find("%d", at + home.size())) {
    path.replace(at, 2, home);
  }
  if (path == "~") return home;
  // Dropping just the tilde keeps the slash: "~/keys" under "/home/u" becomes "/home/u/keys".
  // Forms such as "~name/keys" stay as they are.
  if (path.starts_with("~/")) return home + path.substr(1);
  return path;
}

// A decimal number from lowest to highest; none for anything else.
std::optional<int> decimal(const std::string& text, int lowest, int highest) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "22x", and a number too large for int arrives as
  // an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

// The command as it runs: OpenSSH writes a "%" meant as itself "%%" (other tokens stay).
std::string percentsUnescaped(const std::string& command) {
  std::string text;
  // Goes by pairs from the left: "%%h" becomes "%h", while a single "%h" is left alone.
  for (std::size_t i = 0; i < command.size(); ++i) {
    text += command[i];
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == '%') ++i;
  }
  return text;
}

// Builds the block list for one parse. Included files are read by recursion into the same list,
// and the limits on files, bytes and blocks count across all of them.
class Reader {
public:
  // Starts with a block without patterns, so options before the first Host line have a place and
  // m_sections.back() is always valid.
  explicit Reader(const SshConfigFiles& files) : m_files(files) { m_sections.emplace_back(); }

  void read(const std::string& text, int depth) {
    std::size_t start = 0;
    while (start <= text.size() && m_sections.size() < kMostConfigBlocks) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() <= kMostConfigLine && g_utf8_validate(line.data(), line.size(), nullptr)) {
        readLine(line, depth);
      } else {
        skipLine(line);
      }
      if (end == text.size()) break;
      start = end + 1;
    }
  }

  // Callable just on an expiring reader, because it moves the list out.
  std::vector<Section> sections() && { return std::move(m_sections); }

private:
  // A line too long or not UTF-8 is not read. When it starts a block, the options up to the
  // next block apply to no host, rather than to the block before it.
  void skipLine(std::string_view line) {
    const std::string start = lowered(line.substr(0, 16));
    const std::size_t at = start.find_first_not_of(" \t");
    if (at == std::string::npos) return;
    const std::string_view keyword = std::string_view(start).substr(at);
    for (const std::string_view opener : {"host", "match"}) {
      // The character after the word must be a blank or "=", otherwise "HostName" would count as
      // the start of a Host block.
      if (keyword.starts_with(opener) && keyword.size() > opener.size() &&
          (isSpace(keyword[opener.size()]) || keyword[opener.size()] == '=')) {
        m_sections.push_back(Section{.match = true});
      }
    }
  }

  void readLine(std::string_view line, int depth) {
    std::size_t at = 0;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    const std::size_t keywordStart = at;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])) &&
           line[at] != '=') {
      ++at;
    }
    if (at == keywordStart || line[keywordStart] == '#') return;
    const std::string keyword = lowered(line.substr(keywordStart, at - keywordStart));
    while (at < line.size() && isSpace(line[at])) ++at;
    // One "=" with blanks around it is accepted as the separator, so "Port 22", "Port=22" and
    // "Port = 22" give the same argument.
    if (at < line.size() && line[at] == '=') ++at;
    while (at < line.size() && isSpace(line[at])) ++at;
    std::string_view raw = line.substr(at);
    while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back())))
      raw.remove_suffix(1);
    std::vector<std::string> arguments = splitConfigArguments(raw);
    if (keyword == "host") {
      m_sections.push_back(Section{.patterns = std::move(arguments)});
    } else if (keyword == "match") {
      m_sections.push_back(Section{.match = true});
    } else if (keyword == "include") {
      // Nothing under Match applies, so its includes are not read. The depth test bounds the
      // recursion between read() and include().
      if (!m_sections.back().match && depth < kMostIncludeDepth) include(arguments, depth);
    } else {
      m_sections.back().options.push_back(Option{keyword, std::move(arguments), std::string(raw)});
    }
  }

  void include(const std::vector<std::string>& patterns, int depth) {
    // A copy, not a reference: read() appends to m_sections, which may move its elements.
    const Section enclosing{.patterns = m_sections.back().patterns,
                            .match = m_sections.back().match};
    // If the included files start no block, the enclosing one is still the last and need not be
    // opened again.
    const std::size_t before = m_sections.size();
    for (const std::string& pattern : patterns) {
      for (const std::string& path : expandInclude(pattern)) {
        // A file already being read is skipped, which breaks include cycles; once finished it may
        // be included again elsewhere.
        if (m_read >= kMostIncludedFiles || m_reading.contains(path)) continue;
        const std::optional<std::string> text = m_files.readFile(path);
        // Counted even when the file cannot be read, so failed attempts use up the allowance too.
        ++m_read;
        // A file that would exceed the total is passed over whole, and a smaller one after it may
        // still fit.
        if (!text || m_bytes + text->size() > kMostConfigBytes) continue;
        m_bytes += text->size();
        m_reading.insert(path);
        read(*text, depth + 1);
        m_reading.erase(path);
      }
    }
    // Lines after the Include line still belong to the enclosing block.
    if (m_sections.size() > before) m_sections.push_back(enclosing);
  }

  std::vector<std::string> expandInclude(const std::string& pattern) const {
    std::string path = expandHome(pattern, m_files.home);
    // Relative names are taken from the user's .ssh folder. This also ensures that the path has a
    // slash for the split below.
    if (!path.starts_with('/')) path = m_files.home + "/.ssh/" + path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name.find_first_of("*?") == std::string::npos) return {path};
    const std::optional<std::vector<std::string>> names = m_files.listFolder(folder);
    std::vector<std::string> paths;
    for (const std::string& entry : names.value_or(std::vector<std::string>{})) {
      if (globMatches(name, entry, false)) paths.push_back(entry);
    }
    // Sorted because folder order is not dependable, and the order of files decides which value
    // comes first.
    std::sort(paths.begin(), paths.end());
    for (std::string& entry : paths) entry = folder + "/" + entry;
    return paths;
  }

  // Held by reference, so the caller's object must outlive the reader.
  const SshConfigFiles& m_files;
  std::vector<Section> m_sections;
  std::set<std::string> m_reading; // the files being read, outermost first
  std::size_t m_read = 0;          // files
  std::size_t m_bytes = 0;         // of the files read
};

// The blocks that may apply to an alias, in file order, found without trying every block on
// every alias: a block whose plain patterns are all names (no "*" or "?") can only apply to
// those names, so it is looked up by name; every other block is tried on each alias.
class SectionIndex {
public:
  // Keeps a reference to sections, and applying() returns pointers into it, so the list must stay
  // alive and unchanged while the index is used.
  explicit SectionIndex(const std::vector<Section>& sections) : m_sections(sections) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const Section& section = sections[i];
      if (section.match) continue;
      std::vector<std::string> names;
      bool namesOnly = !section.patterns.empty();
      for (const std::string& pattern : section.patterns) {
        // Negations can only narrow a block, so they do not affect where it is filed;
        // hostMatches() tests them later.
        if (pattern.starts_with('!')) continue;
        if (pattern.find_first_of("*?") != std::string::npos) namesOnly = false;
        names.push_back(lowered(pattern));
      }
      if (!namesOnly) {
        m_everywhere.push_back(i);
        continue;
      }
      for (const std::string& name : names) {
        std::vector<std::size_t>& places = m_byName[name];
        // Names are lowered, so "Host web WEB" yields the same name twice. Block numbers only
        // rise, which makes the last entry the only possible duplicate.
        if (places.empty() || places.back() != i) places.push_back(i);
      }
    }
  }

  // The blocks that apply to alias, in file order.
  std::vector<const Section*> applying(const std::string& alias) const {
    std::vector<std::size_t> candidates = m_everywhere;
    const auto named = m_byName.find(lowered(alias));
    if (named != m_byName.end()) {
      std::vector<std::size_t> merged;
      // Both lists ascend and share no block, so merging restores file order: 0, 3 and 1, 2 give
      // 0, 1, 2, 3.
      std::merge(candidates.begin(), candidates.end(), named->second.begin(), named->second.end(),
                 std::back_inserter(merged));
      candidates = std::move(merged);
    }
    std::vector<const Section*> found;
    for (const std::size_t i : candidates) {
      const Section& section = m_sections[i];
      // A block found by name is still tested in full, since a negation in it may exclude this
      // alias.
      if (section.patterns.empty() || hostMatches(alias, section.patterns)) {
        found.push_back(&section);
      }
    }
    return found;
  }

private:
  const std::vector<Section>& m_sections;
  std::vector<std::size_t> m_everywhere;                    // in file order
  std::map<std::string, std::vector<std::size_t>> m_byName; // in file order
};

SshConfigHost resolve(const std::string& alias, const SectionIndex& index,
                      const std::string& home) {
  SshConfigHost host{.alias = alias, .hostname = alias};
  std::set<std::string> seen;
  std::optional<std::string> hostname;
  for (const Section* applying : index.applying(alias)) {
    const Section& section = *applying;
    for (const Option& option : section.options) {
      // Skipped before it is marked as seen, so a keyword without a value does not hide a later
      // one that has it.
      if (option.arguments.empty()) continue;
      const std::string& first = option.arguments.front();
      // Identity files add up across blocks instead of the first one winning. They are compared
      // after expansion, so "~/k" and its full path count once.
      if (option.keyword == "identityfile") {
        const std::string file = expandHome(first, home);
        if (lowered(first) != "none" &&
            std::find(host.identityFiles.begin(), host.identityFiles.end(), file) ==
                host.identityFiles.end()) {
          host.identityFiles.push_back(file);
        }
        continue;
      }
      if (option.keyword == "setenv") {
        for (const std::string& argument : option.arguments) {
          const std::size_t equals = argument.find('=');
          if (equals == std::string::npos || equals == 0) continue;
          const std::string name = argument.substr(0, equals);
          // The first value wins for each variable name, not for the whole option, so several
          // blocks can contribute variables.
          const bool known = std::any_of(host.environment.begin(), host.environment.end(),
                                         [&](const auto& entry) { return entry.first == name; });
          if (!known) host.environment.emplace_back(name, argument.substr(equals + 1));
        }
        continue;
      }
      // The keyword is marked before its value is judged, so "ProxyJump none" in an early block
      // also stops a later block from setting a jump.
      if (!seen.insert(option.keyword).second) continue; // the first value wins
      if (option.keyword == "hostname") {
        hostname = first;
      } else if (option.keyword == "user") {
        host.user = first;
      } else if (option.keyword == "port") {
        host.port = decimal(first, 1, 65535);
      } else if (option.keyword == "certificatefile") {
        if (lowered(first) != "none") host.certificateFile = expandHome(first, home);
      } else if (option.keyword == "proxyjump") {
        if (lowered(first) != "none") {
          host.proxyJumpChain = first;
          // For "a,b" the chain keeps both and the jump is "a"; without a comma, find() returns
          // npos and the whole value is taken.
          host.proxyJump = first.substr(0, first.find(','));
        }
      } else if (option.keyword == "forwardagent") {
        const std::string value = lowered(first);
        // Any value besides "no" and "false" turns forwarding on.
        host.forwardAgent = value != "no" && value != "false";
      } else if (option.keyword == "serveraliveinterval") {
        host.serverAliveInterval = decimal(first, 0, std::numeric_limits<int>::max());
      } else if (option.keyword == "proxycommand") {
        if (lowered(first) != "none") host.proxyCommand = option.raw;
      } else if (option.keyword == "remotecommand") {
        // Uses the raw text, because splitting would remove the quotes that belong to the command.
        if (lowered(first) != "none") host.remoteCommand = percentsUnescaped(option.raw);
      }
    }
  }
  // Expanded after the blocks are folded, in one pass, so inserted text is not expanded again. For
  // alias web, "%h.lan" gives "web.lan" and "%%" gives "%"; other tokens stay.
  if (hostname) {
    std::string expanded;
    for (std::size_t i = 0; i < hostname->size(); ++i) {
      if ((*hostname)[i] == '%' && i + 1 < hostname->size() && (*hostname)[i + 1] == 'h') {
        expanded += alias;
        ++i;
      } else if ((*hostname)[i] == '%' && i + 1 < hostname->size() && (*hostname)[i + 1] == '%') {
        expanded += '%';
        ++i;
      } else {
        expanded += (*hostname)[i];
      }
    }
    host.hostname = expanded;
  }
  return host;
}

// A value kept on its line: a line break (or any other control character) inside it would start
// a line of its own, an option the value never meant, so each becomes a space.
std::string oneLine(std::string value) {
  for (char& c : value) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed and would be
    // replaced as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return value;
}

// A value as the configuration writes it: in double quotes when empty or holding white space,
// "#", a quote or a backslash, with backslashes and double quotes inside escaped.
std::string quoted(const std::string& value) {
  const std::string line = oneLine(value);
  // Tabs need no mention here, as oneLine() has already made them spaces.
  if (!line.empty() && line.find_first_of(" #'\"\\") == std::string::npos) return line;
  std::string text = "\"";
  for (const char c : line) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

// OpenSSH expands "%" tokens in a remote command: a "%" meant as itself is written "%%".
std::string percentsEscaped(const std::string& command) {
  std::string text;
  for (const char c : command) text += c == '%' ? std::string("%%") : std::string(1, c);
  return text;
}

} // namespace

std::string exportSshConfig(const std::vector<SshConfigHost>& hosts, const std::string& header) {
  std::string text;
  std::size_t start = 0;
  // An empty header writes nothing, while an empty line inside one becomes a bare "#": "a", a
  // blank line and "b" give three comment lines.
  while (start <= header.size() && !header.empty()) {
    std::size_t end = header.find('\n', start);
    if (end == std::string::npos) end = header.size();
    const std::string line = oneLine(header.substr(start, end - start));
    text += line.empty() ? "#\n" : "# " + line + "\n";
    if (end == header.size()) break;
    start = end + 1;
  }
  const auto option = [&text](const char* keyword, const std::string& value) {
    text += std::string("  ") + keyword + " " + quoted(value) + "\n";
  };
  for (const SshConfigHost& host : hosts) {
    text += "\nHost " + quoted(host.alias) + "\n";
    // OpenSSH expands tokens in a host name too ("fe80::1%eth0").
    if (host.hostname != host.alias) option("HostName", percentsEscaped(host.hostname));
    if (host.user) option("User", *host.user);
    if (host.port) option("Port", std::to_string(*host.port));
    for (const std::string& file : host.identityFiles) option("IdentityFile", file);
    if (host.certificateFile) option("CertificateFile", *host.certificateFile);
    if (host.proxyJumpChain || host.proxyJump) {
      // The chain is preferred because proxyJump holds just its first hop when the record came
      // from resolve().
      option("ProxyJump", host.proxyJumpChain ? *host.proxyJumpChain : *host.proxyJump);
    }
    if (host.forwardAgent) option("ForwardAgent", *host.forwardAgent ? "yes" : "no");
    if (host.serverAliveInterval) {
      option("ServerAliveInterval", std::to_string(*host.serverAliveInterval));
    }
    if (!host.environment.empty()) {
      text += "  SetEnv";
      // Name and value are quoted as one argument, so a value with spaces stays with its name when
      // split again.
      for (const auto& [name, value] : host.environment) text += " " + quoted(name + "=" + value);
      text += "\n";
    }
    if (host.remoteCommand) {
      // Written without quotes, since the reader takes a command raw and would keep added quotes
      // as part of it.
      text += "  RemoteCommand " + percentsEscaped(oneLine(*host.remoteCommand)) + "\n";
    }
  }
  return text;
}

std::vector<std::string> splitConfigArguments(std::string_view value) {
  std::vector<std::string> arguments;
  std::string current;
  // Tells an empty quoted argument from no argument: "" sets this without adding a character to
  // current.
  bool inArgument = false;
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Tested before the quote state, so these escapes work inside either kind of quote. Before
    // other characters the backslash is ordinary text, as in C:\dir.
    if (c == '\\' && i + 1 < value.size() &&
        (value[i + 1] == '\\' || value[i + 1] == '"' || value[i + 1] == '\'' ||
         value[i + 1] == ' ')) {
      current += value[++i];
      inArgument = true;
    } else if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
    } else if (isSpace(c)) {
      // exchange() leaves current empty for the next argument. Quotes do not end one, so a "b c"d
      // splits into a and b cd.
      if (inArgument) arguments.push_back(std::exchange(current, std::string()));
      // A "#" starts a comment only between arguments; inside one, as in a#b, it is kept.
      inArgument = false;
    } else if (c == '#' && !inArgument) {
      break; // a comment to the end of the line
    } else if (c == '"' || c == '\'') {
      quote = c;
      inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

std::vector<SshConfigHost> parseSshConfig(const std::string& text, const SshConfigFiles& files) {
  Reader reader(files);
  reader.read(text, 0);
  // The list is complete and const from here on, as SectionIndex points into it.
  const std::vector<Section> sections = std::move(reader).sections();
  std::vector<std::string> aliases;
  std::set<std::string> listed;
  for (const Section& section : sections) {
    for (const std::string& pattern : section.patterns) {
      // Hosts come out in the order they are first named, each spelling once. Names past the limit
      // are left out, but their blocks still take part in resolving.
      if (aliases.size() < kMostConfigHosts && isConcrete(pattern) &&
          listed.insert(pattern).second) {
        aliases.push_back(pattern);
      }
    }
  }
  const SectionIndex index(sections);
  std::vector<SshConfigHost> hosts;
  for (const std::string& alias : aliases) hosts.push_back(resolve(alias, index, files.home));
  return hosts;
}

} // namespace vesk
