/*
 * Shows a form in a sheet that puts one vault key on a chosen host, and then replaces the form
 * with the result. The constructor decides first whether there is a public key to install; without
 * one it shows a warning and builds nothing else. Otherwise the controls write the choice to
 * m_hostId and m_useKey, and the install button spawns install(), which reads them, waits for
 * installKeyOnHost and shows either the failure banner or the success view. m_parts owns the
 * widgets, while the raw pointers beside it only reach the ones that change later.
 */
#include "app/features/trust/install_key_sheet.h"

#include "app/core/failure.h"
#include "app/core/trimmed.h"
#include "app/core/vault/vault_state.h"
#include "app/design/sheet.h"
#include "app/features/hosts/host_form.h"
#include "app/features/trust/key_install.h"

namespace vesk {

using namespace design;

namespace {

// Pairs of item id and label. The id is what the form keeps, since two hosts may share a name; the
// label adds the target to tell them apart. Hosts whose protocol does not sign in over SSH are
// left out.
std::vector<std::pair<std::string, std::string>> sshHostChoices(const VaultRepository& vault) {
  std::vector<std::pair<std::string, std::string>> choices;
  for (const VaultItem& item : vault.hosts().value()) {
    const auto& host = std::get<HostPayload>(item.payload);
    if (!signsInOverSsh(host.protocol)) continue;
    choices.emplace_back(item.id, host.name + "  ·  " + host.target());
  }
  return choices;
}

} // namespace

Task<void> showInstallKeySheet(Gtk::Widget& context, VaultRepository& vault, SshService& ssh,
                               VaultItem key) {
  const std::string title = "Install " + key.name() + " on a host";
  // The key is copied into the builder, but the vault and the SSH service are held by reference
  // and must outlive the sheet. The value given to closeWith only ends the sheet; nothing reads it
  // afterwards.
  auto build = [&vault, &ssh, key](std::function<void(bool)> closeWith) {
    return std::unique_ptr<Gtk::Widget>(
        std::make_unique<InstallKeyForm>(vault, ssh, key, [closeWith] { closeWith(true); }));
  };
  co_await showGSheet<bool>(context, title, std::move(build));
}

InstallKeyForm::InstallKeyForm(VaultRepository& vault, SshService& ssh, VaultItem key,
                               std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), m_vault(vault), m_ssh(ssh), m_key(std::move(key)),
      m_close(std::move(close)) {
  // A public key of nothing but blanks counts as missing too. Returning here leaves m_host,
  // m_install and the other pointers null, which holds because no button that uses them exists.
  if (trimmed(std::get<SshKeyPayload>(m_key.payload).publicKey).empty()) {
    auto banner = std::make_unique<GBanner>(GBannerOptions{
        .message = "Edit the key and save it again. Vesk works out the public key from the "
                   "private key when it can read it.",
        .tone = GTone::warning,
        .title = "This key has no public half saved"});
    pack_start(*banner, Gtk::PACK_SHRINK);
    banner->show();
    m_parts.push_back(std::move(banner));
    return;
  }
  showForm();
}

void InstallKeyForm::showForm() {
  auto failure = std::make_unique<GBanner>(
      GBannerOptions{.tone = GTone::danger, .title = "The key was not installed"});
  m_failure = failure.get();
  auto intro = std::make_unique<Gtk::Label>(
      "Vesk signs in the way the host already does, and adds the key to ~/.ssh/authorized_keys "
      "there.");
  intro->set_xalign(0);
  intro->set_line_wrap(true);
  intro->get_style_context()->add_class("vesk-secondary");
  std::vector<std::pair<std::string, std::string>> choices = sshHostChoices(m_vault);
  // Worked out before the choices are moved into the select, as they can't be asked whether they
  // are empty after that.
  const std::string hint = choices.empty() ? "No SSH hosts in the vault yet" : "Choose a host";
  auto host = std::make_unique<GSelect<std::string>>(
      GSelect<std::string>::Options{.label = "Host",
                                    .options = std::move(choices),
                                    .onChanged =
                                        [this](const std::string& id) {
                                          // The form holds the chosen id and hands it back to the
                                          // select to show. Choosing also clears the error that
                                          // install() sets when no host was chosen.
                                          m_hostId = id;
                                          m_host->setValue(id);
                                          m_host->setError(std::nullopt);
                                        },
                                    .hint = hint});
  m_host = host.get();
  auto useKey = std::make_unique<GCheckbox>(
      GCheckboxOptions{.value = true,
                       .label = "Sign in to this host with this key from now on",
                       .onChanged = [this](bool on) {
                         m_useKey = on;
                         m_switch->setValue(on);
                       }});
  m_switch = useKey.get();
  auto buttons = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto cancel = std::make_unique<GButton>(
      GButtonOptions{.label = "Cancel", .action = m_close, .variant = GButtonVariant::ghost});
  auto install =
      std::make_unique<GButton>(GButtonOptions{.label = "Install key",
                                               .action = [this] { m_work.spawn(this->install()); },
                                               .loadingLabel = "Installing"});
  m_cancel = cancel.get();
  m_install = install.get();
  buttons->pack_start(*cancel, Gtk::PACK_SHRINK);
  buttons->pack_start(*install, Gtk::PACK_SHRINK);
  // The two buttons are owned by m_parts like the rest, but their parent is the button row and not
  // the form.
  m_parts.push_back(std::move(cancel));
  m_parts.push_back(std::move(install));
  const auto keep = [this](std::unique_ptr<Gtk::Widget> part) {
    pack_start(*part, Gtk::PACK_SHRINK);
    m_parts.push_back(std::move(part));
  };
  keep(std::move(failure));
  keep(std::move(intro));
  keep(std::move(host));
  keep(std::move(useKey));
  keep(std::move(buttons));
  show_all();
  // show_all has just shown the banner as well, so it is hidden again until an install fails.
  m_failure->hide();
}

// Called with true before the wait and false after it, so that no second install can be started
// from the button, nor the host changed, while one runs. Needs the widgets showForm makes.
void InstallKeyForm::setBusy(bool busy) {
  m_host->setEnabled(!busy);
  m_switch->setEnabledFlag(!busy);
  m_cancel->setEnabledFlag(!busy);
  m_install->setLoading(busy);
}

Task<void> InstallKeyForm::install() {
  m_failure->hide();
  if (!m_hostId) {
    m_host->setError("Choose the host to install the key on.");
    co_return;
  }
  setBusy(true);
  // Local copies, so that the result shown after the wait speaks of the host and the choice this
  // install began with.
  const std::string hostId = *m_hostId;
  const bool useKey = m_useKey;
  std::string failed;
  // An exception becomes text here, so that the code after it can enable the controls again for
  // both outcomes. The form stays filled in after a failure, ready for another try.
  try {
    co_await installKeyOnHost(m_ssh, m_vault, hostId, m_key.id, useKey);
  } catch (const std::exception& failure) {
    failed = userMessage(failure);
  }
  setBusy(false);
  if (!failed.empty()) {
    m_failure->setMessage(failed);
    m_failure->show();
    co_return;
  }
  // Looked up only now, because the vault may have changed during the wait. A host that has since
  // been removed is called "the host".
  const HostPayload* host = liveItemOf<HostPayload>(m_vault.state().value(), hostId);
  showInstalled(host ? host->name : "the host", useKey);
}

void InstallKeyForm::showInstalled(const std::string& hostName, bool switched) {
  // Only direct children can be removed from this box; Cancel and Install leave with their row.
  // Removing takes a part off the screen but not out of m_parts, so the button whose action
  // started this task still exists.
  for (auto& part : m_parts) {
    if (part->get_parent() == this) remove(*part);
  }
  const std::string keyName = m_key.name();
  auto banner = std::make_unique<GBanner>(GBannerOptions{
      .message = switched ? "The host now signs in with " + keyName + "."
                          : "The key is in ~/.ssh/authorized_keys. The host still signs in the "
                            "way it did before.",
      .tone = GTone::success,
      .title = "Installed on " + hostName});
  auto done = std::make_unique<GButton>(GButtonOptions{.label = "Done", .action = m_close});
  done->set_halign(Gtk::ALIGN_END);
  pack_start(*banner, Gtk::PACK_SHRINK);
  pack_start(*done, Gtk::PACK_SHRINK);
  banner->show();
  done->show();
  // What the form was made of goes when this task has finished with it.
  m_parts.push_back(std::move(banner));
  m_parts.push_back(std::move(done));
}

} // namespace vesk
