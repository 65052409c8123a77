/*
 * Holds one signed-out page at a time, and showPage() builds the next one and parks the old one
 * until the main loop is idle. The pages get callbacks that lead back into showPage(), so they
 * know nothing of each other.
 */
#include "app/features/auth/signed_out_flow.h"

#include "app/features/auth/register_screen.h"
#include "app/features/auth/sign_in_screen.h"
#include "app/features/auth/welcome.h"

namespace vesk {

SignedOutFlow::SignedOutFlow(VaultRepository& vault, WebViews* webViews,
                             std::function<design::Brightness()> brightness)
    : m_vault(vault), m_webViews(webViews), m_brightness(std::move(brightness)) {
  showPage(Page::welcome);
}

void SignedOutFlow::showPage(Page page) {
  // Pages switch from their own buttons: the old page goes once that press has been handled.
  std::unique_ptr<Gtk::Widget> previous = std::move(m_page);
  // A Gtk::Bin takes one child, so the old page must be out before add() below.
  if (previous) remove();
  auto back = [this] { showPage(Page::welcome); };
  switch (page) {
  case Page::welcome:
    m_page = std::make_unique<Welcome>([this] { showPage(Page::create); }, [this] { showPage(Page::signIn); });
    break;
  case Page::signIn:
    m_page = std::make_unique<SignInScreen>(m_vault, back);
    break;
  case Page::create:
    m_page = std::make_unique<RegisterScreen>(m_vault, m_webViews, m_brightness, back);
    break;
  }
  add(*m_page);
  m_page->show();
  if (previous) {
    m_leaving = std::move(previous);
    m_dropLeaving = SourceHandle::idle([this] {
      // Returning false makes the idle source run once.
      m_leaving.reset();
      return false;
    });
  }
}

} // namespace vesk
