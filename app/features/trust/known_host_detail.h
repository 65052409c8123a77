#pragma once

#include "app/core/async/task.h"
#include "app/models/vault_item.h"

#include <gtkmm/box.h>

#include <functional>

namespace vesk {

// Opens the sheet of a pinned host key, titled with the host's name: where it is, the key's
// type, when it was pinned and its fingerprint to compare, with "Stop trusting" (which closes
// the sheet and runs stopTrusting) and "Copy fingerprint".
Task<void> showKnownHostDetail(Gtk::Widget& context, VaultItem item,
                               std::function<void(const VaultItem&)> stopTrusting);

// The sheet's content; stop() ends the sheet for stopTrusting.
class KnownHostDetail : public Gtk::Box {
public:
  KnownHostDetail(const KnownHostPayload& known, std::function<void()> stop);

private:
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
};

} // namespace vesk
