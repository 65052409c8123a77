#pragma once

#include "app/design/components/g_button.h"
#include "app/features/auth/auth_scaffold.h"

#include <functional>

namespace vesk {

// The first page of a device without an account: what Vesk is, and the way to an account.
class Welcome : public Gtk::Bin {
public:
  Welcome(std::function<void()> create, std::function<void()> signIn);

private:
  AuthScaffold m_scaffold;
  design::GButton m_create;
  design::GButton m_signIn;
  CaptionText m_footer;
};

} // namespace vesk
