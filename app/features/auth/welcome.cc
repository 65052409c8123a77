/*
 * Builds a fixed page with two full-width buttons in the scaffold's body and a note in its footer;
 * each button runs the callback the page was constructed with.
 */
#include "app/features/auth/welcome.h"

namespace vesk {

using namespace design;

// Both callbacks are moved into their buttons and run later, on a click, so anything they capture
// by reference has to live as long as this page.
Welcome::Welcome(std::function<void()> create, std::function<void()> signIn)
    : m_scaffold({.title = "SSH, SFTP, and a vault that syncs",
                  .subtitle = "Hosts, keys, and credentials are encrypted on this device before "
                              "they are sent anywhere. The sync server stores them without being "
                              "able to read them."}),
      m_create({.label = "Create an account",
                .action = std::move(create),
                .size = GButtonSize::lg,
                .expand = true}),
      m_signIn({.label = "Sign in",
                .action = std::move(signIn),
                .variant = GButtonVariant::secondary,
                .size = GButtonSize::lg,
                .expand = true}),
      m_footer("Vesk holds no copy of your master password, so it cannot be reset. Choose one "
               "you will remember.") {
  m_scaffold.body().pack_start(m_create, Gtk::PACK_SHRINK);
  m_scaffold.body().pack_start(m_signIn, Gtk::PACK_SHRINK);
  m_scaffold.setFooter(m_footer);
  add(m_scaffold);
  show_all();
}

} // namespace vesk
