#include "app/features/files/file_transfer.h"

#include "app/core/failure.h"

#include <glib.h>

#include <algorithm>
#include <exception>

namespace vesk {
namespace {

// Removes what a failed transfer wrote; the target may be out of reach by then.
Task<void> discard(FileSource& to, std::string path, std::string name) {
  // Named before the wait: a braced temporary passed into a coroutine is not safe here.
  FileEntry written{.name = std::move(name), .path = std::move(path)};
  try {
    co_await to.deleteEntry(std::move(written));
  } catch (const std::exception&) {
  }
}

} // namespace

std::string partNameOf(const std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string mark;
  for (int i = 0; i < 6; ++i) mark += kLetters[g_random_int_range(0, sizeof kLetters - 1)];
  // File systems take names of up to 255 bytes: a long name is cut, between characters.
  constexpr std::size_t kLongest = 255 - (sizeof ".." - 1) - 6 - (sizeof ".vesk-part" - 1);
  std::size_t kept = std::min(name.size(), kLongest);
  while (kept > 0 && kept < name.size() && (name[kept] & 0xC0) == 0x80) --kept;
  return "." + name.substr(0, kept) + "." + mark + ".vesk-part";
}

Task<void> transferFile(FileSource& from, FileEntry entry, FileSource& to, std::string folder,
                        std::string name, std::function<void(std::uint64_t)> onProgress) {
  if (!isPlainName(name)) throw FileOpFailure("That file's name cannot be used in a folder.");
  const std::string destination = joinPath(folder, name);
  const std::string partName = partNameOf(name);
  const std::string part = joinPath(folder, partName);
  // Cut off midway (the task cancelled), the transfer removes its part file where it can.
  struct Unfinished {
    FileSource& target;
    const std::string& part;
    bool settled = false;
    ~Unfinished() {
      if (!settled) target.abandon(part);
    }
  } unfinished{to, part};
  std::exception_ptr failure;
  try {
    std::unique_ptr<ByteStream> bytes = co_await from.read(entry.path);
    co_await to.write(part, *bytes, std::move(onProgress));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    unfinished.settled = true;
    co_await discard(to, part, partName);
    std::rethrow_exception(failure);
  }
  // Complete: it takes the real name, in place of a file of that name. From here the target
  // decides what becomes of the part file (replace keeps it when the old file is gone already),
  // so nothing abandons it.
  unfinished.settled = true;
  co_await to.replace(part, destination);
}

} // namespace vesk
