#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/terminal/serial_port_list.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_os_mark.h"
#include "app/design/components/g_segmented.h"
#include "app/design/components/g_text_field.h"
#include "app/design/failure_banner.h"
#include "app/features/hosts/advanced_fields.h"
#include "app/features/hosts/host_editor_state.h"
#include "app/features/hosts/serial_fields.h"
#include "app/features/hosts/sign_in_fields.h"

#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What the host editor needs besides the vault.
struct HostEditorContext {
  VaultRepository& vault;
  // Where a failure shows when the sheet was closed before its save ended.
  Gtk::Widget& owner;
  // The scope saves run in: it outlives the editor, so a save goes on when the sheet is closed
  // while it runs.
  TaskScope& saves;
  // The serial ports found on this device when the editor opened.
  std::vector<SerialPortListing> serialPorts;
  // Asks for the operating system of an SSH or Mosh host just saved (force: also when it is
  // known).
  std::function<void(const std::string& hostId, bool force)> probe;
};

// The form that adds a host to the vault or edits one, for SSH, Mosh, Telnet and serial hosts;
// saving seals the host (and a typed secret the person also saves for other hosts) into the
// vault, which syncs it.
class HostEditor : public Gtk::Box {
public:
  // closeWith ends the editor's sheet with the id of the saved host, or none (Cancel).
  HostEditor(HostEditorContext context, std::optional<VaultItem> existing,
             std::function<void(std::optional<std::string>)> closeWith);
  ~HostEditor() override;

private:
  // One press of the save button: the form as it was, the typed secret to save as an item of
  // its own (and that item's id when an earlier attempt saved it), the host edited.
  struct Save {
    HostForm form;
    std::optional<VaultPayload> secret;
    OptionalId secretId;
    std::optional<VaultItem> edited;
  };
  static Task<void> store(std::shared_ptr<HostEditor*> alive, HostEditorContext context, Save save);

  void setProtocol(HostProtocol protocol);
  void save();
  void saved(const std::string& id);
  void failed(std::string message);
  void focusFirstFault();
  void render();

  HostEditorContext m_context;
  std::optional<VaultItem> m_existing;
  std::function<void(std::optional<std::string>)> m_closeWith;
  HostEditorState m_state;
  OptionalId m_sharedSecretId;          // the typed secret's item, once a save made it
  std::shared_ptr<HostEditor*> m_alive; // null once the editor is gone
  design::FailureBanner m_banner;
  design::GTextField m_name;
  Gtk::Label m_connectWith;
  Gtk::ScrolledWindow m_protocolScroller;
  design::GSegmented<HostProtocol> m_protocol;
  Gtk::Label m_protocolNote;
  SerialFields m_serial;
  Gtk::Grid m_address;
  design::GTextField m_hostname;
  design::GTextField m_port;
  design::GTextField m_username;
  SignInFields m_signIn;
  Gtk::Box m_detectedOs{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GOsMark m_osIcon;
  Gtk::Label m_osName;
  design::GTextField m_tags;
  design::GButton m_more;
  AdvancedFields m_advanced;
  design::GTextField m_notes;
  Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GButton m_cancel;
  design::GButton m_submit;
};

// Opens the host editor in a sheet titled "Add a host" (no item) or "Edit host"; gives the id
// of the saved host, or none when the sheet was closed without saving.
Task<std::optional<std::string>> showHostEditor(Gtk::Widget& context,
                                                HostEditorContext editorContext,
                                                std::optional<VaultItem> existing);

} // namespace vesk
