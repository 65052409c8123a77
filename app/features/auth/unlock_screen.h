#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/source_handle.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_text_field.h"
#include "app/features/auth/auth_scaffold.h"
#include "app/design/failure_banner.h"
#include "app/platform/local_authentication.h"

#include <optional>
#include <string>

namespace vesk {

// What a locked vault shows: the master password form, or, when a quick-unlock key is stored,
// the device's own check (biometrics or passcode) first. Also the way to sign out.
class UnlockScreen : public Gtk::Bin {
public:
  // localAuthentication may be null: the platform offers none.
  UnlockScreen(VaultRepository& vault, LocalAuthentication* localAuthentication);

private:
  struct Form {
    bool busy = false;       // a password unlock runs
    bool quickBusy = false;  // a quick unlock runs
    bool signingOut = false; // changes are being sent before the sign-out question
    std::optional<bool> usePassword; // decided when first needed
    std::string quickLabel = "Unlock with biometrics";
    std::string quickIcon = "auth-fingerprint-symbolic";
    std::optional<std::string> failure;
  };

  bool usePassword();
  void afterFirstFrame();
  void unlockWithPassword();
  Task<void> unlock(SecretText password);
  Task<void> nameQuickUnlock();
  void startQuickUnlock();
  Task<void> quickUnlock();
  void askToSignOut();
  Task<void> signOut();
  void render();

  VaultRepository& m_vault;
  LocalAuthentication* m_localAuthentication;
  Form m_form;
  AuthScaffold m_scaffold;
  design::FailureBanner m_banner;
  design::GTextField m_password;
  design::GButton m_unlock;
  design::GButton m_quick;
  design::GButton m_usePassword;
  CaptionText m_offlineNote;
  design::GButton m_signOut;
  sigc::connection m_firstFrame;
  SourceHandle m_afterFirstFrame;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
