#include "app/features/history/line_tracker.h"

namespace vesk {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// Removes the buffer's last character (all of its UTF-8 bytes).
void removeLastCharacter(std::string& buffer) {
  while (!buffer.empty()) {
    const auto byte = static_cast<unsigned char>(buffer.back());
    buffer.pop_back();
    if ((byte & 0xC0) != 0x80) break; // not a continuation byte: the character's first
  }
}

} // namespace

std::optional<std::string> LineTracker::feed(std::string_view text) {
  std::optional<std::string> completed;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with(kPasteStart) || rest.starts_with(kPasteEnd)) {
      m_inPaste = rest.starts_with(kPasteStart);
      at += kPasteStart.size();
      continue;
    }
    const auto code = static_cast<unsigned char>(text[at++]);
    if ((code == '\r' || code == '\n') && m_inPaste) {
      untrusted(); // a paste of several lines (the emulator turns their line feeds into CR)
    } else if (code == '\r' || code == '\n') {
      if (m_trustworthy && !m_buffer.empty()) completed = m_buffer;
      m_buffer.clear();
      m_trustworthy = true;
    } else if (code == 8 || code == 127) {
      removeLastCharacter(m_buffer);
    } else if (code == 3 || code == 4 || code == 21) { // Ctrl+C, Ctrl+D, Ctrl+U
      m_buffer.clear();
      m_trustworthy = true;
    } else if (code < 32) {
      untrusted();
    } else if (m_trustworthy) {
      if (m_buffer.size() < kMostBytes) {
        m_buffer.push_back(static_cast<char>(code));
      } else {
        untrusted();
      }
    }
  }
  return completed;
}

std::optional<std::string> LineTracker::current() const {
  if (!m_trustworthy) return std::nullopt;
  return m_buffer;
}

void LineTracker::untrusted() {
  m_trustworthy = false;
  m_buffer.clear(); // what an untrustworthy line holds is never used
}

} // namespace vesk
