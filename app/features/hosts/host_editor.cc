/*
 * Builds the host form, checks it, and stores the result in the vault. Controls write into m_state
 * and render() shows that state, so a handler changes the state first and renders after. save()
 * validates, marks the editor busy and hands a snapshot to the static coroutine store(), which
 * runs in a scope that outlives the editor. When store() ends it looks through the shared m_alive
 * slot: a living editor gets saved() or failed(), and a closed one is left alone. showHostEditor()
 * wraps all this in a sheet and waits for its result.
 */
#include "app/features/hosts/host_editor.h"

#include "app/core/failure.h"
#include "app/design/overlays.h"
#include "app/design/sheet.h"

namespace vesk {

using namespace design;

namespace {

// Gives an empty string, not null, when there is nothing to say; render() tests the first
// character to decide whether the note is shown.
const char* noteFor(HostProtocol protocol) {
  switch (protocol) {
  case HostProtocol::mosh:
    return "Signs in over SSH, then keeps the session alive across network changes. Needs Mosh "
           "on this device and on the host.";
  case HostProtocol::telnet:
    return "Telnet is unencrypted. Use it only on a network you trust, such as a lab bench or a "
           "console server.";
  case HostProtocol::ssh:
  case HostProtocol::serial: break;
  }
  return "";
}

// Also gives none for an item that holds something other than a host, so formOf() then starts from
// a blank form.
std::optional<HostPayload> payloadOf(const std::optional<VaultItem>& item) {
  if (!item) return std::nullopt;
  if (const auto* host = std::get_if<HostPayload>(&item->payload)) return *host;
  return std::nullopt;
}

} // namespace

// Members are initialized in the order the header declares them, and several depend on it. m_state
// reads m_existing, already moved into place, and the sections take m_context and m_state, so
// those must stay declared ahead of them.
HostEditor::HostEditor(HostEditorContext context, std::optional<VaultItem> existing,
                       std::function<void(std::optional<std::string>)> closeWith)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), m_context(std::move(context)),
      m_existing(std::move(existing)),
      m_closeWith(std::move(closeWith)), m_state{.form = formOf(payloadOf(m_existing)),
                                                 .showMore = hasAdvanced(payloadOf(m_existing))},
      m_alive(std::make_shared<HostEditor*>(this)), m_banner("Host was not saved",
                                                             [this] {
                                                               m_state.saveError.reset();
                                                               render();
                                                             }),
      m_name({.label = "Name",
              .text = m_state.form.name,
              .hint = "Production database",
              .autofocus = !m_existing,
              .onChanged =
                  [this](const std::string& text) {
                    // Of the other sections only sign-in is redrawn. sharedSecretOf() uses this
                    // name for the saved secret when saveAs is blank.
                    m_state.form.name = text;
                    m_signIn.render();
                  },
              .capitalization = Capitalization::sentences}),
      m_connectWith("Connect with"),
      m_protocol({{HostProtocol::ssh, "SSH", ""},
                  {HostProtocol::mosh, "Mosh", ""},
                  {HostProtocol::telnet, "Telnet", ""},
                  {HostProtocol::serial, "Serial", ""}},
                 m_state.form.protocol,
                 [this](const HostProtocol& protocol) { setProtocol(protocol); }),
      m_serial(m_state, m_context.serialPorts),
      m_hostname({.label = "Hostname",
                  .text = m_state.form.hostname,
                  .hint = "db.example.com",
                  .keyboard = KeyboardType::url,
                  .onChanged = [this](const std::string& text) { m_state.form.hostname = text; },
                  .monospace = true}),
      m_port({.label = "Port",
              .text = m_state.form.port,
              .keyboard = KeyboardType::number,
              .onChanged = [this](const std::string& text) { m_state.form.port = text; },
              .monospace = true,
              .inputFilter = digitsOnly}),
      m_username({.label = "Username",
                  .text = m_state.form.username,
                  .hint = "deploy",
                  .onChanged = [this](const std::string& text) { m_state.form.username = text; },
                  .monospace = true}),
      m_signIn(m_context.vault, m_state),
      m_tags({.label = "Tags",
              .text = m_state.form.tags,
              .hint = "production, database",
              .helper = "Separate tags with commas.",
              .onChanged = [this](const std::string& text) { m_state.form.tags = text; }}),
      m_more({.action =
                  [this] {
                    // Folding only hides fields. Their values stay in the form and are still
                    // checked and saved.
                    m_state.showMore = !m_state.showMore;
                    render();
                  },
              .variant = GButtonVariant::ghost,
              .size = GButtonSize::sm}),
      m_advanced(m_context.vault, m_state,
                 m_existing ? std::optional<std::string>(m_existing->id) : std::nullopt),
      m_notes({.label = "Notes",
               .text = m_state.form.notes,
               .onChanged = [this](const std::string& text) { m_state.form.notes = text; },
               .maxLines = 4,
               .minLines = 2,
               .capitalization = Capitalization::sentences}),
      m_cancel({.label = "Cancel",
                .action = [this] { m_closeWith(std::nullopt); },
                .variant = GButtonVariant::ghost}),
      m_submit({.label = m_existing ? "Save changes" : "Add host", .action = [this] { save(); }}) {
  m_connectWith.set_halign(Gtk::ALIGN_START);
  m_connectWith.get_style_context()->add_class("g-field-label");
  m_protocol.get_accessible()->set_name("Connect with");
  m_protocol.get_accessible()->set_role(Atk::ROLE_GROUPING);
  // The row of protocols scrolls sideways when the sheet is narrow and never vertically, so it has
  // to ask for its natural height.
  m_protocolScroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  m_protocolScroller.set_propagate_natural_height(true);
  m_protocolScroller.add(m_protocol);
  m_protocolNote.set_halign(Gtk::ALIGN_START);
  m_protocolNote.set_xalign(0.0);
  m_protocolNote.set_line_wrap(true);
  m_protocolNote.get_style_context()->add_class("vesk-caption");
  auto* connectGroup = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  connectGroup->pack_start(m_connectWith, Gtk::PACK_SHRINK);
  connectGroup->pack_start(m_protocolScroller, Gtk::PACK_SHRINK);
  connectGroup->pack_start(m_protocolNote, Gtk::PACK_SHRINK);

  m_address.set_column_spacing(12);
  m_address.set_column_homogeneous(true);
  // Hostname and port share four equal columns, three to one.
  m_address.attach(m_hostname, 0, 0, 3, 1);
  m_address.attach(m_port, 3, 0, 1, 1);

  const std::optional<HostPayload> host = payloadOf(m_existing);
  m_detectedOs.get_style_context()->add_class("vesk-well");
  // The system's own mark comes with OS detection; until then every system shows as a server.
  m_osIcon.show(host ? host->osId : "", "network-server-symbolic");
  // Prefers the readable name and falls back to the id. This row is filled once, here; render()
  // does not touch it, so a system detected while the editor is open does not appear.
  m_osName.set_text(host && !host->osName.empty() ? host->osName : host ? host->osId : "");
  m_osName.set_xalign(0.0);
  m_detectedOs.pack_start(m_osIcon, Gtk::PACK_SHRINK);
  m_detectedOs.pack_start(m_osName, Gtk::PACK_EXPAND_WIDGET);

  m_buttons.set_halign(Gtk::ALIGN_END);
  m_buttons.pack_start(m_cancel, Gtk::PACK_SHRINK);
  m_buttons.pack_start(m_submit, Gtk::PACK_SHRINK);

  // This is the order on the sheet, and focusFirstFault() follows it; move a part in both places.
  // Each part is shown once and then shut off from show_all(), which leaves visibility to render()
  // and to the line for m_detectedOs below.
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{
           &m_banner, &m_name, connectGroup, &m_serial, &m_address, &m_username, &m_signIn,
           &m_detectedOs, &m_tags, &m_more, &m_advanced, &m_notes, &m_buttons}) {
    pack_start(*part, Gtk::PACK_SHRINK);
    part->show_all();
    part->set_no_show_all(true);
  }
  m_more.set_halign(Gtk::ALIGN_START);
  m_detectedOs.set_visible(host && !host->osId.empty());
  render();
}

// Clears the pointer inside the shared slot, not this object's handle to it, so a store() still
// running with its own copy of the handle sees null.
HostEditor::~HostEditor() { *m_alive = nullptr; }

void HostEditor::setProtocol(HostProtocol protocol) {
  if (m_state.busy) return;
  // Serial has no port, so the text stays as it was. Going from SSH with port 22 to serial and on
  // to Telnet still ends at 23.
  if (protocol != HostProtocol::serial)
    m_port.setText(portForProtocol(m_state.form.port, protocol));
  m_state.form.protocol = protocol;
  // These faults belong to fields that appear, vanish or change meaning with the protocol. A fault
  // on the name stays until the next save.
  for (auto* error : {&m_state.errors.signIn, &m_state.errors.username, &m_state.errors.port,
                      &m_state.errors.hostname, &m_state.errors.serialDevice}) {
    error->reset();
  }
  render();
}

// The busy flag admits one save at a time. It is lowered again by saved() or failed(), whichever
// store() reaches.
void HostEditor::save() {
  if (m_state.busy) return;
  m_state.saveError.reset();
  // Replaces the whole set, so faults put right since the last attempt disappear.
  m_state.errors = validateHostForm(m_state.form);
  const HostFormErrors& errors = m_state.errors;
  // A folded section cannot take the focus, so it is opened before render() and focusFirstFault()
  // run.
  if (errors.environment || errors.proxy || errors.keepAlive || errors.startFolder ||
      errors.startupCommand) {
    m_state.showMore = true; // the fields at fault are there
  }
  if (m_state.errors.any()) {
    render();
    focusFirstFault();
    return;
  }
  // Busy is set and shown before the task starts, and nothing follows spawn(): were the task to
  // end inside that call, the editor might already be gone.
  m_state.busy = true;
  render();
  // The task gets copies of the form, the item and the context, so it needs nothing from the
  // editor while it runs. m_sharedSecretId is empty unless an earlier attempt failed.
  m_context.saves.spawn(
      store(m_alive, m_context,
            Save{.form = m_state.form,
                 .secret = sharedSecretOf(m_state.form, m_state.alsoSave, m_state.saveAs),
                 .secretId = m_sharedSecretId,
                 .edited = m_existing}));
}

// Static, with its parameters by value, because the editor can be destroyed at any co_await. The
// coroutine's own frame keeps everything it reads; the editor is reached through alive alone,
// after the last wait.
Task<void> HostEditor::store(std::shared_ptr<HostEditor*> alive, HostEditorContext context,
                             Save save) {
  const std::optional<HostPayload> before = payloadOf(save.edited);
  std::optional<std::string> failure;
  std::string id;
  try {
    // The typed secret goes first, so the host can refer to it; a retry after a failure saves
    // it again as the same item.
    if (save.secret) {
      // Moving the payload out does not empty the optional, so save.secret still tests true below.
      // If this call throws, secretId keeps the value it came with.
      save.secretId = co_await context.vault.saveItem(std::move(*save.secret), save.secretId);
    }
    // The id counts only if this attempt also saves a secret. After a failed try, turning that
    // option off must not tie the host to the item saved earlier.
    HostPayload host = hostPayloadOf(save.form, before, save.secret ? save.secretId : OptionalId());
    // True for a new host and when the address changed: port 22 to 2222 gives true, a new name
    // alone gives false. It is passed to probe as force, and has to be worked out before host is
    // moved from.
    const bool moved = !before || before->hostname != host.hostname || before->port != host.port;
    VaultPayload payload = std::move(host);
    OptionalId editedId = save.edited ? OptionalId(save.edited->id) : std::nullopt;
    id = co_await context.vault.saveItem(std::move(payload), std::move(editedId));
    if (signsInOverSsh(save.form.protocol) && context.probe) context.probe(id, moved);
  } catch (const std::exception& caught) {
    failure = userMessage(caught);
  }
  // Read after the last wait, since an earlier look could name an editor destroyed in the
  // meantime.
  HostEditor* editor = *alive;
  if (editor && failure) {
    // Kept for the next press of the button, which passes it back so that the secret is updated
    // and not added twice.
    editor->m_sharedSecretId = save.secretId;
    editor->failed(std::move(*failure));
  } else if (editor) {
    // The id lives in this coroutine's frame, so it stays valid even if the call ends the editor.
    editor->saved(id);
  } else if (failure) {
    // The sheet was closed while saving: the failure still reaches the person.
    design::showGSnack(context.owner, "Host was not saved. " + *failure, design::GTone::danger);
  }
}

void HostEditor::saved(const std::string& id) {
  // Must come before the callback, after which no member may be touched.
  m_state.busy = false;
  m_closeWith(id); // may end the editor
}

void HostEditor::failed(std::string message) {
  m_state.saveError = std::move(message);
  // The form is left as typed, so the person can press save again.
  m_state.busy = false;
  render();
}

// The first field with a fault, top to bottom, takes the focus, and the sheet scrolls to it.
void HostEditor::focusFirstFault() {
  const HostFormErrors& errors = m_state.errors;
  if (errors.name) return m_name.input().grab_focus();
  // A section answers whether it took the focus, which ends the search. m_advanced comes last, so
  // its answer is not needed.
  if (m_serial.focusFault()) return;
  if (errors.hostname) return m_hostname.input().grab_focus();
  if (errors.port) return m_port.input().grab_focus();
  if (errors.username) return m_username.input().grab_focus();
  if (m_signIn.focusFault()) return;
  m_advanced.focusFault();
}

// The one place where the state is turned into what the editor shows. It is run in full after a
// change, and it does not set the text of any field.
void HostEditor::render() {
  const HostProtocol protocol = m_state.form.protocol;
  const bool serial = protocol == HostProtocol::serial;
  const bool overSsh = signsInOverSsh(protocol);
  const bool idle = !m_state.busy;
  const HostFormErrors& errors = m_state.errors;
  m_banner.present(m_state.saveError);
  m_protocol.setSelected(protocol);
  m_protocol.setEnabled(idle);
  m_protocolNote.set_text(noteFor(protocol));
  m_protocolNote.set_visible(*noteFor(protocol) != '\0');
  // Serial settings and the network address exclude each other. Telnet shows the address but
  // neither username nor sign-in, because those are used for SSH and Mosh.
  m_serial.set_visible(serial);
  m_address.set_visible(!serial);
  m_username.set_visible(overSsh);
  m_signIn.set_visible(overSsh);
  // For Telnet and serial hosts, "more options" therefore opens the notes alone.
  m_advanced.set_visible(overSsh && m_state.showMore);
  m_notes.set_visible(m_state.showMore);
  m_port.setHint(protocol == HostProtocol::telnet ? "23" : "22");
  m_more.setLabel(m_state.showMore ? "Hide more options" : "Show more options");
  m_more.setLeadingIcon(m_state.showMore ? "pan-up-symbolic" : "pan-down-symbolic");

  m_name.setError(errors.name);
  m_hostname.setError(errors.hostname);
  m_port.setError(errors.port);
  m_username.setError(errors.username);
  for (GTextField* field : {&m_name, &m_hostname, &m_port, &m_username, &m_tags, &m_notes}) {
    field->setEnabled(idle);
  }
  m_more.setEnabledFlag(idle);
  m_cancel.setEnabledFlag(idle);
  m_submit.setLoading(m_state.busy);
  // The sections share m_state and are redrawn along with it, so a change of protocol or of the
  // busy flag reaches them too.
  m_signIn.render();
  m_serial.render();
  m_advanced.render();
}

Task<std::optional<std::string>> showHostEditor(Gtk::Widget& context,
                                                HostEditorContext editorContext,
                                                std::optional<VaultItem> existing) {
  const std::string title = existing ? "Edit host" : "Add a host";
  std::function<std::unique_ptr<Gtk::Widget>(std::function<void(std::optional<std::string>)>)>
      build = [editorContext, existing](std::function<void(std::optional<std::string>)> close) {
        return std::make_unique<HostEditor>(editorContext, existing, std::move(close));
      };
  std::optional<std::optional<std::string>> closed =
      co_await showGSheet<std::optional<std::string>>(context, title, std::move(build));
  // Two levels of none meet here: the outer one is a sheet that ended without a result, the inner
  // one is Cancel. Callers get the same empty answer for both.
  co_return closed ? *closed : std::nullopt;
}

} // namespace vesk
