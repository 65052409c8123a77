#pragma once

#include "app/core/async/task.h"
#include "app/core/object_ptr.h"
#include "app/core/vault/vault_repository.h"
#include "app/models/json_fields.h"

#include <gio/gio.h>

#include <cstddef>
#include <optional>
#include <string>

namespace vesk {

// Reads a recording file frame by frame, a piece of the file at a time (so a recording of any
// size never sits whole in memory), opening each line with the vault key under its frame's
// context.
class RecordingReader {
public:
  RecordingReader(VaultRepository& vault, std::string path, std::string id);

  // The next frame (frame 0 first), or none: at the end of the file, or at a line that does not
  // open (damaged, sealed for another line or recording, longer than kMostFrameLine), after
  // which the rest of the file is not read. Blank lines are passed over. StorageFailure when the
  // file cannot be read; VaultError when the vault is locked.
  Task<std::optional<Json>> next();

private:
  // The next line without its "\n" (the last one may lack it), or none at the end or past
  // kMostFrameLine.
  Task<std::optional<std::string>> nextLine();

  VaultRepository& m_vault;
  std::string m_path;
  std::string m_id;
  ObjectPtr<GInputStream> m_stream;
  std::string m_buffer;
  std::size_t m_lineStart = 0; // of m_buffer: where the next line starts
  std::size_t m_searched = 0;  // of m_buffer, for the end of the line
  std::size_t m_index = 0;     // of the next line
  bool m_ended = false;
};

} // namespace vesk
