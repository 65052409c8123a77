/*
 * Shows one way of signing in at a time and keeps the host form in step with it. Widget callbacks
 * write into the shared HostEditorState, and render() derives from that state which fields are
 * visible, enabled or marked with an error. Two vault subscriptions refill the credential and key
 * lists and drop a chosen id that is no longer listed. The state is held by reference and has to
 * outlive this box, and code that changes its errors or busy flag calls render() to make that
 * visible.
 */
#include "app/features/hosts/sign_in_fields.h"

#include "app/core/ssh/ssh_agent_client.h"
#include "app/core/trimmed.h"

#include <algorithm>

namespace vesk {

using namespace design;

namespace {

// The order here is the order in which the choices are listed.
constexpr AuthChoice kChoices[] = {AuthChoice::typedPassword, AuthChoice::savedCredential,
                                   AuthChoice::typedKey, AuthChoice::savedKey, AuthChoice::agent};

const char* labelOf(AuthChoice choice) {
  switch (choice) {
  case AuthChoice::typedPassword: return "A password for this host";
  case AuthChoice::savedCredential: return "A credential from the vault";
  case AuthChoice::typedKey: return "A key for this host";
  case AuthChoice::savedKey: return "A key from the vault";
  case AuthChoice::agent: return "The SSH agent on this device";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "";
}

// The choices offered: the agent only where one can be reached, or when the host uses it.
std::vector<std::pair<AuthChoice, std::string>> choicesFor(AuthChoice current) {
  std::vector<std::pair<AuthChoice, std::string>> options;
  for (AuthChoice choice : kChoices) {
    // A host already set to the agent keeps that option even where no agent is supported, so its
    // current choice still has an entry. The list is built once, from the choice at construction,
    // so the entry also stays after another way is picked.
    if (choice == AuthChoice::agent && !SshAgentClient::isSupported() && current != choice) {
      continue;
    }
    options.emplace_back(choice, labelOf(choice));
  }
  return options;
}

// Keeps the chosen id only while the vault still holds that item.
void keepIfListed(OptionalId& id, const std::vector<std::pair<std::string, std::string>>& listed) {
  // An id that is not set is left alone. The lists passed in hold only items with the expected
  // payload, so an id of another kind of item is dropped as well.
  if (id && std::none_of(listed.begin(), listed.end(),
                         [&](const auto& option) { return option.first == *id; })) {
    id.reset();
  }
}

} // namespace

// The password, key, passphrase, certificate and save name get their text from the state here and
// not in render(), so a later change to those values in the state alone does not reach the fields.
SignInFields::SignInFields(VaultRepository& vault, HostEditorState& state)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), m_state(state),
      m_choice({.label = "Sign in with",
                .value = state.form.signIn,
                .options = choicesFor(state.form.signIn),
                .onChanged = [this](const AuthChoice& choice) { choose(choice); },
                .hint = "Choose one"}),
      m_password({.label = "Password",
                  .secretText = state.form.password,
                  .helper = "Kept with this host and encrypted with everything else.",
                  .secret = true,
                  .onSecretChanged =
                      [this](const SecretText& text) { m_state.form.password = text; },
                  .monospace = true}),
      m_credential({.label = "Credential",
                    .onChanged =
                        [this](const std::string& id) {
                          m_state.form.credentialId = id;
                          render();
                        }}),
      m_privateKey(
          {.label = "Private key",
           .secretText = state.form.privateKey,
           .helper = "The contents of a file like ~/.ssh/id_ed25519.",
           .secret = true,
           .onSecretChanged =
               [this](const SecretText& text) { m_state.form.privateKey = text; },
           .maxLines = 6,
           .minLines = 4,
           .monospace = true}),
      m_passphrase(
          {.label = "Key passphrase",
           .secretText = state.form.passphrase,
           .helper = "Leave empty when the key has no passphrase.",
           .secret = true,
           .onSecretChanged =
               [this](const SecretText& text) { m_state.form.passphrase = text; }}),
      m_certificate(
          {.label = "Certificate",
           .text = state.form.certificate,
           .hint = "ssh-ed25519-cert-v01@openssh.com AAAA...",
           .helper = "Optional. The contents of a file like id_ed25519-cert.pub, for "
                     "servers that trust a certificate authority.",
           .onChanged = [this](const std::string& text) { m_state.form.certificate = text; },
           .maxLines = 3,
           .monospace = true}),
      m_key({.label = "Key",
             .onChanged =
                 [this](const std::string& id) {
                   m_state.form.keyId = id;
                   render();
                 }}),
      m_alsoSave({.value = state.alsoSave,
                  .label = "Also save this to the vault for other hosts to use",
                  .onChanged =
                      [this](bool value) {
                        m_state.alsoSave = value;
                        render();
                      }}),
      m_saveAs({.label = "Save it as",
                .text = state.saveAs,
                .helper = "Leave empty to reuse this host's name.",
                .onChanged = [this](const std::string& text) { m_state.saveAs = text; }}) {
  m_typedKey.pack_start(m_privateKey, Gtk::PACK_SHRINK);
  m_typedKey.pack_start(m_passphrase, Gtk::PACK_SHRINK);
  m_typedKey.pack_start(m_certificate, Gtk::PACK_SHRINK);
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{
           &m_choice, &m_password, &m_credential, &m_typedKey, &m_key, &m_alsoSave, &m_saveAs}) {
    pack_start(*part, Gtk::PACK_SHRINK);
    // The order matters: GTK's show_all() does nothing on a widget that has no-show-all set. The
    // children are therefore shown first, and the flag then keeps a parent's show_all() from
    // revealing parts that render() has hidden.
    part->show_all();
    part->set_no_show_all(true);
  }
  // Subscribed once the widgets are built, because the handlers fill m_credential and m_key. Both
  // connections are declared after those widgets, so they are destroyed before them.
  m_credentialsWatch = vault.credentials().subscribe(
      [this](const std::vector<VaultItem>& credentials) { listCredentials(credentials); });
  m_keysWatch =
      vault.sshKeys().subscribe([this](const std::vector<VaultItem>& keys) { listKeys(keys); });
  render();
}

// Switching leaves the typed password, key and vault ids in the form, so going back to an earlier
// way finds them again. Only the sign-in error and the offer to save are reset, as both belonged
// to the previous way.
void SignInFields::choose(AuthChoice choice) {
  if (m_state.busy) return;
  m_state.form.signIn = choice;
  m_state.errors.signIn.reset();
  m_state.alsoSave = false;
  m_alsoSave.setValue(false);
  render();
}

void SignInFields::listCredentials(const std::vector<VaultItem>& credentials) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const VaultItem& item : credentials) {
    const auto* credential = std::get_if<CredentialPayload>(&item.payload);
    if (!credential) continue;
    std::string label = credential->name;
    // A credential "Deploy" with user name "ci" reads "Deploy  ·  ci"; without a user name it
    // reads "Deploy".
    if (!credential->username.empty()) label += "  ·  " + credential->username;
    options.emplace_back(item.id, std::move(label));
  }
  // Runs before the options are moved into the widget, which leaves the local list unusable, and
  // before setValue(), so that the widget is given an id that is listed or none.
  keepIfListed(m_state.form.credentialId, options);
  const char* hint = options.empty() ? "No credentials in the vault yet" : "Choose a credential";
  m_credential.setOptions(std::move(options), hint);
  m_credential.setValue(m_state.form.credentialId);
}

// Works as listCredentials() does, for keyId. A key that carries a certificate is marked in its
// label, which tells apart two keys of the same name when only one has a certificate.
void SignInFields::listKeys(const std::vector<VaultItem>& keys) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const VaultItem& item : keys) {
    const auto* key = std::get_if<SshKeyPayload>(&item.payload);
    if (!key) continue;
    options.emplace_back(item.id,
                         key->name + (key->certificate.empty() ? "" : "  ·  with certificate"));
  }
  keepIfListed(m_state.form.keyId, options);
  const char* hint = options.empty() ? "No keys in the vault yet" : "Choose a key";
  m_key.setOptions(std::move(options), hint);
  m_key.setValue(m_state.form.keyId);
}

// A sign-in error comes before a certificate error, and the current choice decides which widget it
// belongs to.
bool SignInFields::focusFault() {
  if (m_state.errors.signIn) {
    switch (m_state.form.signIn) {
    case AuthChoice::typedPassword: m_password.input().grab_focus(); return true;
    case AuthChoice::savedCredential: m_credential.box().grab_focus(); return true;
    case AuthChoice::typedKey: m_privateKey.input().grab_focus(); return true;
    case AuthChoice::savedKey: m_key.box().grab_focus(); return true;
    // The agent has no input of its own to focus, so this leaves the switch and goes on to the
    // certificate check.
    case AuthChoice::agent: break;
    }
  }
  if (!m_state.errors.certificate) return false;
  m_certificate.input().grab_focus();
  return true;
}

void SignInFields::render() {
  const AuthChoice choice = m_state.form.signIn;
  const bool idle = !m_state.busy;
  m_choice.setValue(choice);
  m_choice.setEnabled(idle);
  m_password.set_visible(choice == AuthChoice::typedPassword);
  m_credential.set_visible(choice == AuthChoice::savedCredential);
  m_typedKey.set_visible(choice == AuthChoice::typedKey);
  m_key.set_visible(choice == AuthChoice::savedKey);
  // The agent summary is made on first need and then kept, being only hidden when another way is
  // chosen. Packing puts it last, so it is moved to position 1, directly below the choice at
  // position 0.
  if (choice == AuthChoice::agent && !m_agent) {
    m_agent = std::make_unique<AgentSummary>(SshAgentClient::isSupported());
    pack_start(*m_agent, Gtk::PACK_SHRINK);
    reorder_child(*m_agent, 1);
  }
  if (m_agent) m_agent->set_visible(choice == AuthChoice::agent);
  const std::optional<std::string>& error = m_state.errors.signIn;
  // The state holds one sign-in error for all ways, so each candidate field gets it; the
  // visibility set above decides which one the person sees.
  m_password.setError(error);
  m_credential.setError(error);
  m_privateKey.setError(error);
  m_key.setError(error);
  m_certificate.setError(m_state.errors.certificate);
  m_credential.setValue(m_state.form.credentialId);
  m_key.setValue(m_state.form.keyId);
  for (GTextField* field : {&m_password, &m_privateKey, &m_passphrase, &m_certificate, &m_saveAs}) {
    field->setEnabled(idle);
  }
  m_credential.setEnabled(idle);
  m_key.setEnabled(idle);

  // Only typed secrets can be saved to the vault, since saved credentials and keys are there
  // already and the agent supplies none.
  const bool typed = choice == AuthChoice::typedPassword || choice == AuthChoice::typedKey;
  m_alsoSave.set_visible(typed);
  m_alsoSave.setValue(m_state.alsoSave);
  m_alsoSave.setEnabledFlag(idle);
  m_saveAs.set_visible(typed && m_state.alsoSave);
  const std::string name = trimmed(m_state.form.name);
  // The hint previews the host's name, which is what an empty field falls back to; "Deploy user"
  // is just an example for a host that has no name yet.
  m_saveAs.setHint(name.empty() ? "Deploy user" : name);
}

} // namespace vesk
