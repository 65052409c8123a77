/*
 * Lays out a host key question in one of two forms, chosen by whether the verdict is changed; any
 * other verdict is shown as a first connection. The constructor picks the wording, colours and
 * buttons from that one flag and calls addFingerprint for each key to show. The choice leaves
 * through the accept and cancel callbacks, and the panel itself neither stores a key nor closes.
 * Widgets made along the way live in m_parts.
 */
#include "app/features/sessions/host_key_panel.h"

namespace vesk {

using namespace design;

namespace {

// Port 22 is the SSH default and is left out: "example.org" stays as it is, but on port 2222 it
// reads "example.org:2222".
std::string displayName(const HostKeyPrompt& prompt) {
  return prompt.port == 22 ? prompt.host : prompt.host + ":" + std::to_string(prompt.port);
}

// Builds a widget, gives its ownership to parts and returns a reference for further setup. The
// reference stays good when the vector grows, because only the pointers move and not the widgets.
// Without this owner a widget would be destroyed at the end of the calling function.
template <typename W, typename... A>
W& made(std::vector<std::unique_ptr<Gtk::Widget>>& parts, A&&... arguments) {
  auto widget = std::make_unique<W>(std::forward<A>(arguments)...);
  W& made = *widget;
  parts.push_back(std::move(widget));
  return made;
}

} // namespace

std::string HostKeyPanel::serverCommandNote(const std::string& keyType) {
  std::string file = keyType;
  // "ssh-ed25519" leaves "ed25519", which names the file ssh_host_ed25519_key.pub. Each pass
  // removes four characters, so the loop ends.
  for (std::size_t found = file.find("ssh-"); found != std::string::npos;
       found = file.find("ssh-")) {
    file.erase(found, 4);
  }
  return "Run  ssh-keygen -lf /etc/ssh/ssh_host_" + file +
         "_key.pub  on the server to see the same value.";
}

HostKeyPanel::HostKeyPanel(const HostKeyPrompt& prompt, std::function<void()> accept,
                           std::function<void()> cancel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  const bool changed = prompt.verdict == HostKeyVerdict::changed;
  const std::string name = displayName(prompt);
  m_icon.set_from_icon_name(changed ? "security-low-symbolic" : "dialog-password-symbolic",
                            Gtk::ICON_SIZE_DND);
  m_icon.set_pixel_size(28);
  m_icon.set_halign(Gtk::ALIGN_START);
  m_icon.get_style_context()->add_class(changed ? "vesk-danger" : "vesk-secondary");
  m_title.set_text(changed ? "The key for " + name + " changed" : "First connection to " + name);
  m_title.set_xalign(0.0);
  m_title.set_line_wrap(true);
  m_title.get_style_context()->add_class("vesk-heading");
  // Lets assistive technology announce the label as a heading, which the style class alone does
  // not do.
  m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
  m_text.set_text(changed ? "The server presented a different key than the one pinned for this "
                            "address. That happens after a legitimate rebuild, and it also happens "
                            "when traffic is being intercepted. Check with whoever runs the server "
                            "before continuing."
                          : "This address has not been seen on this account before. Compare the "
                            "fingerprint against the server, then accept it to pin it for every "
                            "device on this account.");
  m_text.set_xalign(0.0);
  m_text.set_line_wrap(true);
  pack_start(m_icon, Gtk::PACK_SHRINK);
  pack_start(m_title, Gtk::PACK_SHRINK);
  pack_start(m_text, Gtk::PACK_SHRINK);
  if (!changed) {
    addFingerprint("Fingerprint", prompt.keyType, prompt.fingerprint, "vesk-fingerprint");
  } else {
    // The earlier key may be absent even for a changed verdict; then only the presented one is
    // shown. When both are there, the pinned one comes first so that they can be compared from top
    // to bottom.
    if (prompt.previous) {
      addFingerprint("Pinned earlier", prompt.previous->keyType, prompt.previous->fingerprint,
                     "vesk-fingerprint-earlier");
    }
    addFingerprint("Presented now", prompt.keyType, prompt.fingerprint, "vesk-fingerprint-danger");
  }
  // A changed key gets a warning about what accepting does to other devices, while a first
  // connection gets the command for checking the fingerprint.
  m_banner = std::make_unique<GBanner>(GBannerOptions{
      .message = changed ? "Accepting replaces the pinned key on every device signed in to this "
                           "account."
                         : serverCommandNote(prompt.keyType),
      .tone = changed ? GTone::danger : GTone::info});
  pack_start(*m_banner, Gtk::PACK_SHRINK);
  m_cancel = std::make_unique<GButton>(GButtonOptions{
      .label = "Cancel", .action = std::move(cancel), .variant = GButtonVariant::ghost});
  // Accepting a changed key is styled as a dangerous action, so it does not look like the routine
  // first pin.
  m_accept = std::make_unique<GButton>(
      GButtonOptions{.label = changed ? "Accept the new key" : "Accept and pin",
                     .action = std::move(accept),
                     .variant = changed ? GButtonVariant::danger : GButtonVariant::primary});
  m_buttons.set_halign(Gtk::ALIGN_END);
  m_buttons.pack_start(*m_cancel, Gtk::PACK_SHRINK);
  m_buttons.pack_start(*m_accept, Gtk::PACK_SHRINK);
  pack_start(m_buttons, Gtk::PACK_SHRINK);
  show_all();
}

// Adds a block with a caption row above the fingerprint itself. toneClass comes on top of the
// shared box style and sets the pinned, presented and first-seen keys apart.
void HostKeyPanel::addFingerprint(const std::string& label, const std::string& keyType,
                                  const std::string& fingerprint, const char* toneClass) {
  auto& block = made<Gtk::Box>(m_parts, Gtk::ORIENTATION_VERTICAL, 4);
  auto& row = made<Gtk::Box>(m_parts, Gtk::ORIENTATION_HORIZONTAL, 8);
  auto& name = made<Gtk::Label>(m_parts, label);
  name.get_style_context()->add_class("g-field-label");
  auto& type = made<Gtk::Label>(m_parts, keyType);
  type.get_style_context()->add_class("vesk-caption");
  // The button's callback runs long after this call, so it keeps its own copy instead of the
  // reference parameter.
  const std::string copied = fingerprint;
  auto& copy = made<GIconButton>(
      m_parts,
      GIconButtonOptions{.icon = "edit-copy-symbolic",
                         .label = "Copy this fingerprint",
                         .action = [this, copied] { get_clipboard("CLIPBOARD")->set_text(copied); },
                         .iconSize = 16});
  row.pack_start(name, Gtk::PACK_SHRINK);
  row.pack_start(type, Gtk::PACK_SHRINK);
  row.pack_end(copy, Gtk::PACK_SHRINK);
  auto& value = made<Gtk::Label>(m_parts, fingerprint);
  value.set_selectable(true);
  value.set_xalign(0.0);
  value.set_line_wrap(true);
  // A fingerprint has no spaces to break at, so it may wrap between any two characters instead of
  // widening the panel.
  value.set_line_wrap_mode(Pango::WRAP_CHAR);
  value.get_style_context()->add_class("vesk-fingerprint-box");
  value.get_style_context()->add_class(toneClass);
  block.pack_start(row, Gtk::PACK_SHRINK);
  block.pack_start(value, Gtk::PACK_SHRINK);
  pack_start(block, Gtk::PACK_SHRINK);
}

} // namespace vesk
