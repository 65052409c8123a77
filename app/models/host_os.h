#pragma once

#include <optional>
#include <string>

namespace vesk {

// The operating system found on a host: an id such as "ubuntu" (empty: none found) and the name
// people know it by, such as "Ubuntu 24.04 LTS".
struct HostOs {
  std::string id;
  std::string name;

  // Reads the output of "cat /etc/os-release", "uname -sr" or "cmd /c ver". What a host prints is
  // kept within the bounds of keptId and keptName.
  static HostOs parse(const std::string& text);
  // An id as it is kept: lower case, only a-z, 0-9, ".", "_" and "-", at most 32 characters.
  static std::string keptId(const std::string& id);
  // A name as it is kept: valid UTF-8 without control or direction characters, at most 128
  // characters.
  static std::string keptName(const std::string& name);
  // Whether the id (in any case) is one with a mark of its own.
  static bool isRecognized(const std::string& id);
  // The brand glyph (a code point of the Font Awesome 6 Brands font) for an id: none for the
  // empty id, the generic Linux mark for an id without one of its own.
  static std::optional<char32_t> markFor(const std::string& id);

  bool operator==(const HostOs&) const = default;
};

} // namespace vesk
