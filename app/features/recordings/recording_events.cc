/*
 * Hands out a recording's output events one by one. next() reads past the header on its first
 * call, then refills the m_frame queue from the reader whenever it runs empty.
 */
#include "app/features/recordings/recording_events.h"

namespace vesk {
namespace {

void takeOutputEvents(const Json& frame, std::deque<OutputEvent>& into) {
  const auto list = frame.is_object() ? frame.find("events") : frame.end();
  if (!frame.is_object() || list == frame.end() || !list->is_array()) return;
  for (const Json& event : *list) {
    // An event [1.5, "o", "ls"] is kept as time 1.5 and text "ls"; [1.5, "r", "80x24"] is skipped.
    if (!event.is_array() || event.size() != 3 || event[1] != "o" || !event[0].is_number() ||
        !event[2].is_string()) {
      continue;
    }
    into.push_back(OutputEvent{event[0].get<double>(), event[2].get<std::string>()});
  }
}

} // namespace

RecordingEvents::RecordingEvents(VaultRepository& vault, std::string path, std::string id)
    : m_reader(vault, std::move(path), std::move(id)) {}

Task<std::optional<OutputEvent>> RecordingEvents::next() {
  if (!m_started) {
    m_started = true;
    m_ended = !co_await m_reader.next();
  }
  // Loops because a frame may hold no output events, only resizes, and leave the queue empty.
  while (m_frame.empty() && !m_ended) {
    const std::optional<Json> frame = co_await m_reader.next();
    if (frame) {
      takeOutputEvents(*frame, m_frame);
    } else {
      m_ended = true;
    }
  }
  if (m_frame.empty()) co_return std::nullopt;
  OutputEvent event = std::move(m_frame.front());
  m_frame.pop_front();
  co_return event;
}

} // namespace vesk
