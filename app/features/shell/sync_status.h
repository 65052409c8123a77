#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/core/source_handle.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/circular_progress.h"
#include "app/design/components/g_interactive.h"
#include "app/features/shell/offline_notice.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <chrono>
#include <optional>
#include <string>

namespace vesk {

// What the status line says for a vault state.
struct SyncLine {
  enum class Kind { syncing, offline, paused, synced };
  Kind kind;
  std::string title;
  std::optional<std::string> detail;
};
SyncLine syncLineOf(const VaultState& state);

// The sidebar's synchronisation status: one tappable line (icon, title, detail) that runs
// "Sync now", and above it the offline notice after a Sync now that found the servers
// unreachable. The notice leaves after noticeTime, when dismissed, or as soon as the servers
// answer again.
class SyncStatus : public Gtk::Box {
public:
  explicit SyncStatus(VaultRepository& vault,
                      std::chrono::milliseconds noticeTime = std::chrono::seconds(12));

protected:
  void on_unmap() override;

private:
  void render(const VaultState& state);
  void setNotice(bool shown);
  Task<void> syncNow();

  VaultRepository& m_vault;
  std::chrono::milliseconds m_noticeTime;
  OfflineNotice m_notice;
  design::GInteractive m_line;
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Image m_icon;
  design::CircularProgress m_spinner{16, 2.0};
  Gtk::Box m_texts{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label m_title;
  Gtk::Label m_detail;
  std::string m_reading; // what assistive technology was last told
  bool m_noticeShown = false;
  SourceHandle m_hideNotice;
  ScopedConnection m_state;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
