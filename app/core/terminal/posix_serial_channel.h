#pragma once

#include "app/core/async/task.h"
#include "app/core/object_ptr.h"
#include "app/core/terminal/polled_channel.h"
#include "app/core/unique_fd.h"
#include "app/models/host_payload.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// A serial device the port library cannot open (a pseudo-terminal, some USB adapters): set up
// with stty, read through a cat process, written directly.
class PosixSerialChannel final : public PolledChannel {
public:
  // path: the device with its links resolved; settings.device names it in messages. Raises
  // SerialFailure.
  static Task<std::unique_ptr<TerminalChannel>> open(std::string path, SerialSettings settings);

  ~PosixSerialChannel() override;

  void resize(int, int, int, int) override {} // a serial line has no window size

private:
  PosixSerialChannel(ObjectPtr<GSubprocess> reader, UniqueFd device);
  bool readAvailable(GIOCondition condition) override;
  void release() override;

  ObjectPtr<GSubprocess> m_cat;
  int m_output; // cat's standard output, owned by m_cat
  UniqueFd m_device;
};

} // namespace vesk
