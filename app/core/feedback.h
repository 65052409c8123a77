#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The last few unhandled errors of this run, oldest first, for the feedback mail. Never stored.
class ErrorRing {
public:
  static constexpr std::size_t kCapacity = 5;
  static constexpr std::size_t kStackLines = 4;

  // One entry: the time in UTC ISO-8601 form, a blank, the error's text, a line feed and the
  // first four lines of the stack trace.
  void record(std::string_view error, std::optional<std::string_view> stackTrace,
              std::chrono::system_clock::time_point at);
  const std::deque<std::string>& entries() const noexcept { return m_entries; }

private:
  std::deque<std::string> m_entries;
};

// The process-wide ring that the error capture fills.
ErrorRing& errorRing();
void recordError(std::string_view error, std::optional<std::string_view> stackTrace);
std::vector<std::string> recent();

// "Vesk 0.1.3 on linux".
std::string buildLabel();
// The kernel's name, release and version, as the operating system reports them.
std::string operatingSystemVersion();

// A "mailto:" link to the makers with the build, the system and the recent errors in its body.
std::string feedbackUri();
std::string feedbackUriFor(const ErrorRing& ring, std::string_view osVersion);

// Percent-encodes text as a URI component (unreserved characters and !'()* stay as they are).
std::string encodeUriComponent(std::string_view text);

} // namespace vesk
