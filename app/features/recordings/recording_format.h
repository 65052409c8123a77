#pragma once

#include "app/models/json_fields.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// A session recording is a file in the recordings folder named by its id (a UUID) and
// kRecordingExtension. Line k holds frame k, a JSON object sealed with the vault key under
// frameContext(id, k): frame 0 is the header, every later one {"events": [[seconds, "o" or "r",
// text], ...]}, as asciicast version 2 events.
constexpr std::string_view kRecordingExtension = ".veskcast";

// The longest line read as a frame: a frame holds at most about 100,000 characters of output,
// so a longer line is damaged, and is not held in memory whole.
constexpr std::size_t kMostFrameLine = 16 * 1024 * 1024;

std::string frameContext(std::string_view recordingId, std::size_t index);

// The header: the terminal's size when the recording started, its start (seconds since the
// epoch), the session's title and subtitle.
Json recordingHeader(int width, int height, std::int64_t timestamp, const std::string& title,
                     const std::string& subtitle);

} // namespace vesk
