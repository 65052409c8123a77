#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_session.h"

#include <stdexcept>

namespace vesk {

// Runs a channel request (open, subsystem, pty, ...) until the server answers it: SSH_OK, or
// SSH_ERROR when it was refused or failed. call: a lambda with plain captures, taking the raw
// channel; it is called again each round while libssh says SSH_AGAIN.
template <typename Call> Task<int> untilAnswered(SshChannel& channel, Call call) {
  while (true) {
    ssh_channel raw = channel.get();
    if (!raw || channel.session().closed()) throw std::runtime_error("The connection was closed.");
    const int result = call(raw);
    channel.session().flushSoon();
    if (result != SSH_AGAIN) co_return result;
    co_await channel.session().nextRound();
  }
}

} // namespace vesk
