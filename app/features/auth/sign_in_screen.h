#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_text_field.h"
#include "app/features/auth/auth_scaffold.h"
#include "app/design/failure_banner.h"
#include "app/features/auth/server_field.h"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// Signs in to an existing account with its e-mail and master password; the vault opens on
// success and the gate replaces the signed-out pages.
class SignInScreen : public Gtk::Bin {
public:
  SignInScreen(VaultRepository& vault, std::function<void()> back);

private:
  struct Form {
    bool busy = false;
    std::optional<std::string> failure;
    std::optional<std::string> emailError;
    std::optional<std::string> passwordError;
  };

  void submit();
  Task<void> signIn(std::string email, SecretText password);
  void render();

  VaultRepository& m_vault;
  Form m_form;
  AuthScaffold m_scaffold;
  design::FailureBanner m_banner;
  design::GTextField m_email;
  design::GTextField m_password;
  design::GButton m_submit;
  ServerField m_server;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
