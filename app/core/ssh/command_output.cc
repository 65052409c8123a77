#include "app/core/ssh/command_output.h"

#include "app/core/async/completer.h"
#include "app/core/async/task_scope.h"

#include <glib.h>
#include <sodium.h>

#include <cstring>

#include <memory>

namespace vesk {

Task<std::string> outputOf(SshShellChannel& command) {
  auto text = std::make_shared<std::string>();
  text->reserve(kMostCommandOutput); // never moved while it grows: one buffer to wipe
  auto ended = std::make_shared<Completer<bool>>(false);
  command.listen(
      [text, ended](std::string_view bytes) {
        if (text->size() >= kMostCommandOutput) return;
        text->append(bytes.substr(0, kMostCommandOutput - text->size()));
        if (text->size() >= kMostCommandOutput) ended->complete(true);
      },
      [ended] { ended->complete(true); });
  auto closed = [](SshShellChannel& watched, std::shared_ptr<Completer<bool>> done) -> Task<void> {
    co_await watched.done();
    done->complete(true);
  };
  TaskScope watching;
  watching.spawn(closed(command, ended));
  co_await ended->wait();
  gchar* valid = g_utf8_make_valid(text->data(), static_cast<gssize>(text->size()));
  std::string output = valid;
  // What a command prints can be a secret (mosh-server's session key): the copies made on the
  // way are wiped; the caller wipes its own.
  sodium_memzero(valid, std::strlen(valid));
  g_free(valid);
  sodium_memzero(text->data(), text->size());
  co_return output;
}

} // namespace vesk
