#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/brightness.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_checkbox.h"
#include "app/design/components/g_text_field.h"
#include "app/features/auth/auth_scaffold.h"
#include "app/design/failure_banner.h"
#include "app/features/auth/server_field.h"
#include "app/features/auth/strength_meter.h"
#include "app/platform/web_views.h"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

enum class RegisterStep { address, code, password };

// Creates an account in three steps: the e-mail address (which gets a six-digit code, after the
// server's human check when it asks for one), the code, and the master password. The vault's
// keys are made on this device.
class RegisterScreen : public Gtk::Bin {
public:
  RegisterScreen(VaultRepository& vault, WebViews* webViews,
                 std::function<design::Brightness()> brightness, std::function<void()> back);

private:
  using Step = RegisterStep;
  struct Form {
    Step step = Step::address;
    std::string verificationToken;
    std::int64_t codeLifetime = 600;
    bool busy = false;
    bool acknowledged = false;
    std::optional<ServerCapabilities> capabilities;
    std::optional<std::string> failure;
    std::optional<std::string> emailError;
    std::optional<std::string> codeError;
    std::optional<std::string> passwordError;
    std::optional<std::string> confirmationError;
  };

  std::string email() const;
  void sendCode();
  Task<void> requestCode(std::string email);
  void confirmCode();
  Task<void> checkCode(std::string code, std::string email);
  void create();
  Task<void> createAccount(std::string email, SecretText password, std::string token);
  void back();
  void render();

  VaultRepository& m_vault;
  WebViews* m_webViews;
  std::function<design::Brightness()> m_brightness;
  std::function<void()> m_back;
  Form m_form;
  AuthScaffold m_scaffold;
  design::FailureBanner m_banner;
  design::GTextField m_email;
  design::GButton m_send;
  design::GTextField m_code;
  design::GButton m_confirm;
  design::GButton m_sendAgain;
  design::GTextField m_password;
  StrengthMeter m_meter;
  design::GTextField m_repeat;
  design::GCheckbox m_acknowledge;
  design::GButton m_create;
  ServerField m_server;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
