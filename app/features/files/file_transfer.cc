#include "app/features/files/file_transfer.h"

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

Task<void> transferFile(FileSource& from, FileEntry entry, FileSource& to,
                        std::string destination, std::function<void(std::uint64_t)> onProgress) {
  const std::string name = destination.substr(destination.rfind('/') + 1);
  const std::string partName = partNameOf(name);
  const std::string part = joinPath(parentOf(destination), partName);
  std::exception_ptr failure;
  try {
    std::unique_ptr<ByteStream> bytes = co_await from.read(entry.path);
    co_await to.write(part, *bytes, std::move(onProgress));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await discard(to, part, partName);
    std::rethrow_exception(failure);
  }
  // Complete: it takes the real name, in place of a file of that name (a rename does not
  // replace one on every server).
  try {
    co_await to.rename(part, destination);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  failure = nullptr;
  FileEntry old{.name = name, .path = destination};
  try {
    co_await to.deleteEntry(std::move(old));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) { // the old file stays as it was
    co_await discard(to, part, partName);
    std::rethrow_exception(failure);
  }
  // The old file is gone: the complete copy stays under its part name whatever happens now.
  co_await to.rename(part, destination);
}

} // namespace vesk
