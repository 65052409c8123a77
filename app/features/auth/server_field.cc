/*
 * Swaps a small button for an inline editor and saves the typed sync server address through the
 * repository. edit() starts a fresh form with the current address, save() marks it busy and spawns
 * store(), and store() records a note or an error before render() copies the form into the
 * widgets. The surrounding page locks it with setEnabled(), a flag kept outside the form so that
 * replacing the form does not undo the lock.
 */
#include "app/features/auth/server_field.h"

#include "app/build_info.h"
#include "app/core/failure.h"

namespace vesk {

using namespace design;

ServerField::ServerField(VaultRepository& vault)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_vault(vault),
      m_change({.label = "Change sync server",
                .action = [this] { edit(); },
                .variant = GButtonVariant::ghost,
                .size = GButtonSize::sm}),
      m_editor(Gtk::ORIENTATION_VERTICAL, 16),
      m_address({.label = "Sync server",
                 .hint = build::kDefaultServerUrl,
                 .helper = "Point this at your own server to keep sync self-hosted.",
                 .keyboard = KeyboardType::url,
                 .onSubmitted = [this](const std::string&) { save(); },
                 .monospace = true}),
      m_noteHolder(Gtk::ORIENTATION_VERTICAL, 0), m_actions(Gtk::ORIENTATION_HORIZONTAL, 8),
      m_cancel({.label = "Cancel",
                .action = [this] {
                  // A fresh form has editing off, so this closes the editor and drops any error or
                  // note at once. Typed text needs no reset: edit() overwrites it.
                  m_form = Form{};
                  render();
                },
                .variant = GButtonVariant::ghost,
                .size = GButtonSize::sm}),
      m_save({.label = "Save",
              .action = [this] { save(); },
              .variant = GButtonVariant::secondary,
              .size = GButtonSize::sm}) {
  m_change.set_halign(Gtk::ALIGN_CENTER);
  pack_start(m_change, Gtk::PACK_SHRINK);
  m_editor.pack_start(m_divider, Gtk::PACK_SHRINK);
  m_editor.pack_start(m_address, Gtk::PACK_SHRINK);
  m_editor.pack_start(m_noteHolder, Gtk::PACK_SHRINK);
  m_actions.set_halign(Gtk::ALIGN_END);
  m_actions.pack_start(m_cancel, Gtk::PACK_SHRINK);
  m_actions.pack_start(m_save, Gtk::PACK_SHRINK);
  m_editor.pack_start(m_actions, Gtk::PACK_SHRINK);
  pack_start(m_editor, Gtk::PACK_SHRINK);
  show_all();
  // Comes after show_all(), which would otherwise leave the button and the editor visible
  // together.
  render();
}

void ServerField::setEnabled(bool enabled) {
  m_enabled = enabled;
  render();
}

void ServerField::edit() {
  if (!m_enabled) return;
  m_form = Form{.editing = true};
  m_address.setText(m_vault.state().value().serverUrl);
  render();
}

// Enter in the field calls this directly, so it checks both flags itself.
void ServerField::save() {
  if (m_form.busy || !m_enabled) return;
  m_form.busy = true;
  m_form.error.reset();
  m_form.note.reset();
  render();
  m_work.spawn(store(m_address.text()));
}

Task<void> ServerField::store(std::string address) {
  try {
    co_await m_vault.setServerUrl(std::move(address));
    // Editing stays on after a save, so the note appears inside the open editor until Cancel
    // closes it.
    m_form.note = "Server address updated.";
  } catch (const std::exception& failure) {
    m_form.error = userMessage(failure);
  }
  m_form.busy = false;
  render();
}

void ServerField::render() {
  const bool usable = m_enabled && !m_form.busy;
  m_change.set_visible(!m_form.editing);
  m_change.setEnabledFlag(m_enabled);
  m_editor.set_visible(m_form.editing);
  m_address.setError(m_form.error);
  m_address.setEnabled(usable);
  // Destroying the old banner also takes it out of m_noteHolder, so repeated renders do not stack
  // up notes.
  m_note.reset();
  if (m_form.note) {
    m_note = std::make_unique<GBanner>(GBannerOptions{.message = *m_form.note, .tone = GTone::success});
    m_noteHolder.pack_start(*m_note, Gtk::PACK_SHRINK);
    m_note->show_all();
  }
  m_cancel.setEnabledFlag(usable);
  m_save.setEnabledFlag(m_enabled);
  m_save.setLoading(m_form.busy);
}

} // namespace vesk
