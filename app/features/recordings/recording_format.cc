/*
 * Builds the context string and the header object used for a recording's frames.
 */
#include "app/features/recordings/recording_format.h"

namespace vesk {

// The index ties the string to a frame's place: id "ab" and index 3 give "vesk-recording-v1:ab:3".
std::string frameContext(std::string_view recordingId, std::size_t index) {
  return "vesk-recording-v1:" + std::string(recordingId) + ":" + std::to_string(index);
}

Json recordingHeader(int width, int height, std::int64_t timestamp, const std::string& title,
                     const std::string& subtitle) {
  return Json{{"version", 2},           {"width", width}, {"height", height},
              {"timestamp", timestamp}, {"title", title}, {"vesk", {{"subtitle", subtitle}}}};
}

} // namespace vesk
