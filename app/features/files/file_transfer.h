#pragma once

#include "app/core/async/task.h"
#include "app/core/files/file_source.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

// Copies entry from one source to the file name in folder of another as a stream (no whole
// file in memory), telling onProgress the bytes written so far. The bytes go to a hidden part
// file of this transfer's own beside the destination, which takes its name only once complete: a
// transfer that fails or is cancelled never leaves a partial file under the real name, nor
// spoils a file it would have replaced. A failed transfer removes its part file where the
// target can still be reached, a cancelled one where that can be done or asked for without a
// wait (this device's at once; the host's by a removal sent after the file's close). Raises
// the failure (a FileOpFailure with its sentence, for source errors). A name that is not one
// plain entry of the folder (isPlainName) is refused before anything is read or written.
Task<void> transferFile(FileSource& from, FileEntry entry, FileSource& to, std::string folder,
                        std::string name, std::function<void(std::uint64_t)> onProgress);

// The hidden name a transfer writes to before the file is complete: ".NAME.XXXXXX.vesk-part",
// XXXXXX random, so that transfers of one name at once never share it; a long NAME is cut so
// that the whole stays within 255 bytes.
std::string partNameOf(const std::string& name);

} // namespace vesk
