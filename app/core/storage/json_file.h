#pragma once

#include "app/core/async/task.h"
#include "app/models/json_fields.h"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// Reads a JSON file the forgiving way every device file is read: a missing, unreadable, empty
// or invalid file, or one whose top level is not an object, gives nothing. Never raises.
Task<std::optional<Json>> readJsonFile(std::string path);

// Writes object as compact JSON to path atomically: the text goes to path + ".tmp" (created
// owner-only, flushed to the disk), which is then renamed over path. Writes to one path run one
// after another in the order they were started, whoever starts them; a failed write raises
// here and never holds up the next one. A write, once started, finishes even if its caller
// goes away.
Task<void> writeJsonFile(std::string path, Json object);
// The same for JSON text made by the caller (large documents written without a Json tree).
Task<void> writeJsonText(std::string path, std::string text);
// Reads path (an empty object when it cannot be read), lets change edit it and writes it back,
// all in the path's turn: no write started before can land after the read, none started after
// can land before the write. change runs on a worker thread and must touch nothing but its
// argument.
Task<void> updateJsonFile(std::string path, std::function<void(Json&)> change);
// Removes path, and the temporary file of an unfinished write, in the path's turn. A file that is
// not there is no failure; any other failure raises.
Task<void> removeJsonFile(std::string path);

} // namespace vesk
