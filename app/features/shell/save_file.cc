/*
 * Asks for a location, then opens, writes and closes a replacement for the file there, each step
 * running only if the one before it succeeded.
 */
#include "app/features/shell/save_file.h"

#include "app/core/async/gio_call.h"
#include "app/core/failure.h"

#include <filesystem>

namespace vesk {

Task<std::optional<std::string>> saveFile(FileChooser& chooser, std::string title,
                                          std::string suggestedName, std::string bytes,
                                          std::string startFolder) {
  SaveFileOptions options{.title = std::move(title),
                          .suggestedName = std::move(suggestedName),
                          .startFolder = std::move(startFolder)};
  const std::optional<std::string> path = co_await chooser.chooseSaveLocation(std::move(options));
  if (!path) co_return std::nullopt;
  GError* error = nullptr;
  auto file = ObjectPtr<GFile>::adopt(g_file_new_for_path(path->c_str()));
  // Written beside the file and put in its place when whole.
  const ObjectPtr<GOutputStream> to = co_await replaceFile(std::move(file), &error);
  bool written = static_cast<bool>(to);
  if (written) written = co_await writeAll(to, std::move(bytes), &error);
  // The close belongs to the save: it can still fail after every byte was written, and the path is
  // answered only once it succeeds.
  if (written) written = co_await closeStream(to, &error);
  if (written) co_return path;
  // The message is copied before the GError is freed. If a step failed without setting an error,
  // the detail is empty.
  const std::string detail = error ? error->message : "";
  if (error) g_error_free(error);
  throw StorageFailure(
      "Vesk could not save " + std::filesystem::path(*path).filename().string() + ".", detail);
}

} // namespace vesk
