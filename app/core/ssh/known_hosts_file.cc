#include "app/core/ssh/known_hosts_file.h"

#include "app/core/crypto/base64.h"
#include "app/core/ssh/ssh_keys.h"

#include <charconv>

namespace vesk {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isSpace(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !isSpace(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// "[host]:port" or "[host]" as host and port; any other name as itself with port 22.
bool hostAndPort(std::string_view name, std::string& host, int& port) {
  port = 22;
  if (!name.starts_with('[')) {
    host = std::string(name);
    return true;
  }
  const std::size_t close = name.find(']');
  if (close == std::string_view::npos || close == 1) return false;
  host = std::string(name.substr(1, close - 1));
  const std::string_view rest = name.substr(close + 1);
  if (rest.empty()) return true;
  if (!rest.starts_with(':') || rest.size() == 1) return false;
  const std::string_view digits = rest.substr(1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return error == std::errc() && end == digits.data() + digits.size();
}

} // namespace

std::vector<KnownHostEntry> parseKnownHosts(std::string_view text) {
  std::vector<KnownHostEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> fields = fieldsOf(text.substr(start, end - start));
    start = end + 1;
    if (fields.size() < 3 || fields[0].starts_with('#') || fields[0].starts_with('@')) continue;
    const std::optional<std::vector<std::uint8_t>> key = fromBase64(fields[2]);
    if (!key) continue;
    const std::string fingerprint = fingerprintOfBlob(*key);
    std::size_t at = 0;
    while (at <= fields[0].size()) {
      std::size_t comma = fields[0].find(',', at);
      if (comma == std::string_view::npos) comma = fields[0].size();
      const std::string_view name = fields[0].substr(at, comma - at);
      at = comma + 1;
      if (name.empty() || name.starts_with('|') || name.starts_with('!') ||
          name.find_first_of("*?") != std::string_view::npos) {
        continue;
      }
      KnownHostEntry entry{.keyType = std::string(fields[1]), .fingerprint = fingerprint};
      if (hostAndPort(name, entry.host, entry.port)) entries.push_back(std::move(entry));
    }
  }
  return entries;
}

} // namespace vesk
