/*
 * Binds the jump host, proxy, agent, keepalive, environment and start-up controls to a
 * HostEditorState that the host editor owns. Input goes from each control's callback into
 * m_state.form, while faults, visibility and enabled state come back through render(). On save the
 * editor fills m_state.errors, calls render() to show them, then focusFault() to move the keyboard
 * there. The jump host list is fed from elsewhere: a subscription to the vault's hosts rebuilds it
 * and may clear a choice in the form.
 */
#include "app/features/hosts/advanced_fields.h"

#include "app/core/ssh/ssh_agent_client.h"

#include <algorithm>

namespace vesk {

using namespace design;

// The state is kept by reference and must outlive this section. Text fields take their starting
// text from the form here, once: render() does not write text back, so a later change to the form
// from outside would not show in them.
AdvancedFields::AdvancedFields(VaultRepository& vault, HostEditorState& state,
                               std::optional<std::string> editedId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), m_state(state), m_editedId(std::move(editedId)),
      m_jumpHost({.label = "Connect through",
                  .onChanged =
                      [this](const std::optional<std::string>& id) {
                        m_state.form.jumpHostId = id;
                        render();
                      },
                  .helper = "Route this connection through another host in the vault.",
                  .hint = "Connect directly"}),
      m_proxyKind({.label = "Proxy",
                   .options = {{HostProxyKind::none, "No proxy"},
                               {HostProxyKind::http, "HTTP proxy (CONNECT)"},
                               {HostProxyKind::socks5, "SOCKS5 proxy"}},
                   .onChanged =
                       [this](const HostProxyKind& kind) {
                         // A running save works on its own copy of the form, so a choice made
                         // meanwhile would show here without being part of what is stored.
                         if (m_state.busy) return;
                         m_state.form.proxyKind = kind;
                         // The fault was found for the previous kind. It is dropped now and looked
                         // for again at the next save.
                         m_state.errors.proxy.reset();
                         render();
                       },
                   .hint = "Choose one"}),
      m_proxyAddress(
          {.label = "Proxy address",
           .text = state.form.proxyAddress,
           .hint = "proxy.example.com",
           .keyboard = KeyboardType::url,
           .onChanged = [this](const std::string& text) { m_state.form.proxyAddress = text; },
           .monospace = true}),
      m_proxyPort({.label = "Proxy port",
                   .text = state.form.proxyPort,
                   .keyboard = KeyboardType::number,
                   .onChanged = [this](const std::string& text) { m_state.form.proxyPort = text; },
                   .monospace = true,
                   .inputFilter = digitsOnly}),
      m_proxyUsername(
          {.label = "Proxy username",
           .text = state.form.proxyUsername,
           .helper = "Optional.",
           .onChanged = [this](const std::string& text) { m_state.form.proxyUsername = text; },
           .monospace = true}),
      m_proxyPassword(
          {.label = "Proxy password",
           .secretText = state.form.proxyPassword,
           .secret = true,
           .onSecretChanged =
               [this](const SecretText& text) { m_state.form.proxyPassword = text; },
           .monospace = true}),
      m_forwardAgent(
          {.value = state.form.forwardAgent,
           .label = "Forward the SSH agent",
           .onChanged =
               [this](bool value) {
                 m_state.form.forwardAgent = value;
                 render();
               },
           .description =
               SshAgentClient::isSupported()
                   ? "Lets this host use your keys, for git or a second hop. Only turn it on for "
                     "hosts you trust."
                   : "Lets this host use the key it signed in with, for git or a second hop. "
                     "Only turn it on for hosts you trust."}),
      m_keepAlive({.label = "Keepalive interval",
                   .text = state.form.keepAlive,
                   .hint = "30",
                   .helper = "Seconds between pings. After three missed pings the connection is "
                             "treated as lost. 0 turns it off.",
                   .keyboard = KeyboardType::number,
                   .onChanged = [this](const std::string& text) { m_state.form.keepAlive = text; },
                   .inputFilter = digitsOnly}),
      m_environment(
          {.label = "Environment variables",
           .text = state.form.environment,
           .hint = "LANG=en_US.UTF-8",
           .helper = "One per line as NAME=value.",
           .onChanged = [this](const std::string& text) { m_state.form.environment = text; },
           .maxLines = 5,
           .minLines = 2,
           .monospace = true}),
      m_startFolder(
          {.label = "Start in folder",
           .text = state.form.startFolder,
           .hint = "/var/www",
           .onChanged = [this](const std::string& text) { m_state.form.startFolder = text; }}),
      m_startupCommand(
          {.label = "Run on connect",
           .text = state.form.startupCommand,
           .hint = "tmux attach",
           .onChanged = [this](const std::string& text) { m_state.form.startupCommand = text; }}),
      m_moshServer(
          {.label = "Path to mosh-server",
           .text = state.form.moshServer,
           .hint = "/usr/local/bin/mosh-server",
           .helper = "Only needed when mosh-server is not on the host's PATH.",
           .onChanged = [this](const std::string& text) { m_state.form.moshServer = text; }}) {
  m_proxy.set_row_spacing(16);
  m_proxy.set_column_spacing(12);
  m_proxy.set_column_homogeneous(true);
  // Four equal columns: the address takes three and the port one, then username and password take
  // two each.
  m_proxy.attach(m_proxyAddress, 0, 0, 3, 1);
  m_proxy.attach(m_proxyPort, 3, 0, 1, 1);
  m_proxy.attach(m_proxyUsername, 0, 1, 2, 1);
  m_proxy.attach(m_proxyPassword, 2, 1, 2, 1);
  // show_all() has to come before set_no_show_all(true), which turns it into a no-op for the
  // widget. From then on a show_all() on a parent cannot bring back parts that render() hides,
  // such as the proxy grid.
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{
           &m_jumpHost, &m_proxyKind, &m_proxy, &m_forwardAgent, &m_keepAlive, &m_environment,
           &m_startFolder, &m_startupCommand, &m_moshServer}) {
    pack_start(*part, Gtk::PACK_SHRINK);
    part->show_all();
    part->set_no_show_all(true);
  }
  // The callback uses this object. m_hostsWatch is the last member declared, so it is destroyed
  // first, while the fields the callback writes to still exist.
  m_hostsWatch = vault.hosts().subscribe(
      [this](const std::vector<VaultItem>& hosts) { listJumpHosts(hosts); });
  render();
}

// Rebuilds the choices from the whole host list each time, then brings the form in line with them.
// The form can change here without the person touching the select.
void AdvancedFields::listJumpHosts(const std::vector<VaultItem>& hosts) {
  std::vector<std::pair<std::optional<std::string>, std::string>> options{
      {std::nullopt, "Connect directly"}};
  for (const VaultItem& item : hosts) {
    const auto* host = std::get_if<HostPayload>(&item.payload);
    // Only plain SSH hosts are offered, so Mosh hosts are left out as well. For a new host
    // m_editedId is empty and equals no id, so nothing is excluded on that account.
    if (!host || host->protocol != HostProtocol::ssh || item.id == m_editedId) continue;
    options.emplace_back(item.id, host->name + "  ·  " + host->address());
  }
  // An empty jumpHostId matches the first option, so the reset only hits an id that has no option.
  // If the form holds "h7" and the list now has just "h2", the choice falls back to connecting
  // directly instead of pointing at a host that cannot be picked.
  if (std::none_of(options.begin(), options.end(),
                   [&](const auto& option) { return option.first == m_state.form.jumpHostId; })) {
    m_state.form.jumpHostId.reset();
  }
  // The options go in before the value, so that the value set next is one of them.
  m_jumpHost.setOptions(std::move(options), "Connect directly");
  m_jumpHost.setValue(m_state.form.jumpHostId);
}

bool AdvancedFields::focusFault() {
  // Listed in the order the fields stand on screen, since the first fault found wins. The proxy
  // has a single fault for address and port, so a missing port also sends the focus to the
  // address.
  const std::pair<bool, GTextField*> fields[] = {
      {m_state.errors.proxy.has_value(), &m_proxyAddress},
      {m_state.errors.keepAlive.has_value(), &m_keepAlive},
      {m_state.errors.environment.has_value(), &m_environment},
      {m_state.errors.startFolder.has_value(), &m_startFolder},
      {m_state.errors.startupCommand.has_value(), &m_startupCommand}};
  for (const auto& [fault, field] : fields) {
    if (!fault) continue;
    // The field has to be visible by now. HostEditor::save() sees to that by setting showMore and
    // rendering before it asks for the focus.
    field->input().grab_focus();
    return true;
  }
  return false;
}

// Can be called at any time after a change to the state; HostEditor::render() calls it on each of
// its own passes. It reads the form and the faults and changes neither.
void AdvancedFields::render() {
  const bool idle = !m_state.busy;
  const HostProxyKind proxy = m_state.form.proxyKind;
  m_jumpHost.setValue(m_state.form.jumpHostId);
  m_proxyKind.setValue(proxy);
  // Hiding the grid leaves the typed proxy values in the form, so they return when a proxy is
  // chosen again. hostPayloadOf() leaves them out while the kind is none.
  m_proxy.set_visible(proxy != HostProxyKind::none);
  // These are hints, not defaults: with a proxy chosen, validateHostForm() refuses a blank port.
  m_proxyPort.setHint(proxy == HostProxyKind::socks5 ? "1080" : "8080");
  m_proxyAddress.setError(m_state.errors.proxy);
  m_forwardAgent.setValue(m_state.form.forwardAgent);
  m_keepAlive.setError(m_state.errors.keepAlive);
  m_environment.setError(m_state.errors.environment);
  m_startFolder.setError(m_state.errors.startFolder);
  m_startupCommand.setError(m_state.errors.startupCommand);
  // The path is kept in the form when the protocol changes, but hostPayloadOf() stores it for Mosh
  // alone.
  m_moshServer.set_visible(m_state.form.protocol == HostProtocol::mosh);
  m_jumpHost.setEnabled(idle);
  m_proxyKind.setEnabled(idle);
  m_forwardAgent.setEnabledFlag(idle);
  for (GTextField* field :
       {&m_proxyAddress, &m_proxyPort, &m_proxyUsername, &m_proxyPassword, &m_keepAlive,
        &m_environment, &m_startFolder, &m_startupCommand, &m_moshServer}) {
    field->setEnabled(idle);
  }
}

} // namespace vesk
