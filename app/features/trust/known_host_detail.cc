/*
 * Builds the sheet for one pinned host key and passes on the decision to stop trusting it.
 * KnownHostDetail fills the sheet from the payload and knows nothing of the vault: its "Stop
 * trusting" button only closes the sheet with true. showKnownHostDetail waits for that answer and
 * calls stopTrusting after the sheet has ended, with the item it kept through the wait.
 */
#include "app/features/trust/known_host_detail.h"

#include "app/core/local_time_text.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_key_value.h"
#include "app/design/overlays.h"
#include "app/design/sheet.h"

#include <gtkmm/label.h>

#include <chrono>

namespace vesk {

using namespace design;

Task<void> showKnownHostDetail(Gtk::Widget& context, VaultItem item,
                               std::function<void(const VaultItem&)> stopTrusting) {
  const auto& known = std::get<KnownHostPayload>(item.payload);
  // Captures a copy of the payload, so the builder does not depend on the reference into item.
  auto build = [known](std::function<void(bool)> closeWith) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<KnownHostDetail>(known, [closeWith] { closeWith(true); });
  };
  const std::optional<bool> stop =
      co_await showGSheet<bool>(context, known.displayName(), std::move(build));
  // A sheet that ends without an answer gives none, which counts as false and leaves the pin
  // alone.
  if (stop.value_or(false)) stopTrusting(item);
}

KnownHostDetail::KnownHostDetail(const KnownHostPayload& known, std::function<void()> stop)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  // Packs a part, hands it to m_parts and returns the widget itself. That reference stays good
  // when m_parts grows, because only the owning pointers move. The casts to Gtk::Label below hold
  // because each part was just made as one.
  const auto add = [this](std::unique_ptr<Gtk::Widget> part) -> Gtk::Widget& {
    pack_start(*part, Gtk::PACK_SHRINK);
    return *m_parts.emplace_back(std::move(part));
  };
  add(std::make_unique<GKeyValue>("Host", known.hostname));
  add(std::make_unique<GKeyValue>("Port", std::to_string(known.port)));
  add(std::make_unique<GKeyValue>("Key type", known.keyType));
  if (known.firstSeenAt) {
    // firstSeenAt counts milliseconds since the epoch and is rounded down to whole seconds: 1999
    // ms becomes 1 s. A pin without it gets no "Pinned" line.
    const auto pinned =
        std::chrono::floor<std::chrono::seconds>(std::chrono::sys_time<std::chrono::milliseconds>(
            std::chrono::milliseconds(*known.firstSeenAt)));
    add(std::make_unique<GKeyValue>("Pinned", localDateTime(pinned)));
  }
  auto& heading = static_cast<Gtk::Label&>(add(std::make_unique<Gtk::Label>("Fingerprint")));
  heading.set_halign(Gtk::ALIGN_START);
  heading.get_style_context()->add_class("g-field-label");
  auto& fingerprint =
      static_cast<Gtk::Label&>(add(std::make_unique<Gtk::Label>(known.fingerprint)));
  fingerprint.set_selectable(true);
  fingerprint.set_xalign(0);
  fingerprint.set_line_wrap(true);
  // A fingerprint has no spaces for word wrapping to break at, so lines may end after any
  // character.
  fingerprint.set_line_wrap_mode(Pango::WRAP_CHAR);
  fingerprint.get_style_context()->add_class("vesk-fingerprint-box");
  auto& advice = static_cast<Gtk::Label&>(add(std::make_unique<Gtk::Label>(
      "Compare this with ssh-keygen -lf on the server. Every connection checks the key against "
      "it and stops if they differ.")));
  advice.set_xalign(0);
  advice.set_line_wrap(true);
  advice.get_style_context()->add_class("vesk-caption");
  advice.get_style_context()->add_class("vesk-secondary");

  auto buttons = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  // The buttons go to m_parts directly and not through add, which would pack them into the form
  // instead of the row.
  auto& copy = *m_parts.emplace_back(std::make_unique<GButton>(
      GButtonOptions{.label = "Copy fingerprint",
                     .action =
                         [this, text = known.fingerprint] {
                           get_clipboard("CLIPBOARD")->set_text(text);
                           showGSnack(*this, "Fingerprint copied", GTone::success);
                         },
                     .variant = GButtonVariant::secondary,
                     .leadingIcon = "edit-copy-symbolic"}));
  auto& stopButton = *m_parts.emplace_back(std::make_unique<GButton>(GButtonOptions{
      .label = "Stop trusting", .action = std::move(stop), .variant = GButtonVariant::danger}));
  buttons->pack_start(stopButton, Gtk::PACK_SHRINK);
  buttons->pack_start(copy, Gtk::PACK_SHRINK);
  add(std::move(buttons));
  show_all();
}

} // namespace vesk
