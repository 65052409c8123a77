#include "app/core/ssh/command_output.h"

#include "app/core/async/completer.h"
#include "app/core/async/task_scope.h"

#include <glib.h>

#include <memory>

namespace vesk {

Task<std::string> outputOf(SshShellChannel& command) {
  auto text = std::make_shared<std::string>();
  auto ended = std::make_shared<Completer<bool>>(false);
  command.listen([text](std::string_view bytes) { text->append(bytes); },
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
  g_free(valid);
  co_return output;
}

} // namespace vesk
