#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_text_field.h"

#include <gtkmm/box.h>
#include <gtkmm/separator.h>

#include <memory>
#include <optional>
#include <string>

namespace vesk {

// "Change sync server" on the signed-out pages: opens a small form that stores another server
// address through the repository.
class ServerField : public Gtk::Box {
public:
  explicit ServerField(VaultRepository& vault);
  // Disabled while the page around it is busy.
  void setEnabled(bool enabled);

private:
  struct Form {
    bool editing = false;
    bool busy = false;
    std::optional<std::string> error;
    std::optional<std::string> note;
  };

  void edit();
  void save();
  Task<void> store(std::string address);
  void render();

  VaultRepository& m_vault;
  Form m_form;
  bool m_enabled = true;
  design::GButton m_change;
  Gtk::Box m_editor;
  Gtk::Separator m_divider;
  design::GTextField m_address;
  Gtk::Box m_noteHolder;
  std::unique_ptr<design::GBanner> m_note;
  Gtk::Box m_actions;
  design::GButton m_cancel;
  design::GButton m_save;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
