#pragma once

#include "app/core/source_handle.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/brightness.h"
#include "app/platform/web_views.h"

#include <gtkmm/bin.h>

#include <functional>
#include <memory>

namespace vesk {

// What a device without an account shows: the welcome page, sign-in and registration, switched in
// place; each switch makes a fresh page, so nothing typed on a page that was left is kept.
class SignedOutFlow : public Gtk::Bin {
public:
  // webViews may be null (no plug-in): the human check then cannot be shown.
  SignedOutFlow(VaultRepository& vault, WebViews* webViews,
                std::function<design::Brightness()> brightness);

private:
  enum class Page { welcome, signIn, create };
  void showPage(Page page);

  VaultRepository& m_vault;
  WebViews* m_webViews;
  std::function<design::Brightness()> m_brightness;
  std::unique_ptr<Gtk::Widget> m_page;
  // The page that was left goes once the press that left it has been handled.
  std::unique_ptr<Gtk::Widget> m_leaving;
  SourceHandle m_dropLeaving;
};

} // namespace vesk
