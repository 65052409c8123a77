#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/files/local_file_source.h"
#include "app/core/files/sftp_file_source.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_progress.h"
#include "app/design/components/g_tone.h"
#include "app/features/files/file_pane.h"
#include "app/features/files/transfer_bar.h"
#include "app/platform/platform_registry.h"

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A file on its way, as its progress bar shows it.
struct TransferProgress {
  std::uint64_t done = 0;
  std::string label; // "Uploading NAME" or "Downloading NAME"
  std::optional<std::uint64_t> total;
};

// A connected files session: this device's files and the host's side by side, the transfer bar
// between them (on a compact window the host's only, with "Upload a file"), and a progress bar
// over them while a file moves. Files move by dragging a row to the other pane, by dropping
// files from the desktop onto either pane, or by picking one to upload.
class SftpView : public Gtk::Box {
public:
  // title: the session's, the host pane's name.
  SftpView(std::shared_ptr<SftpClient> client, std::string title, PlatformRegistry& platform);

  FileSource& localSource() { return m_local; }
  FileSource& hostSource() { return m_host; }
  FilePane& localPane() { return m_localPane; }
  FilePane& hostPane() { return m_hostPane; }
  const std::optional<TransferProgress>& transferShown() const { return m_transfer; }

  // Copies the dragged file to the file fileName in folder of target, showing its progress, then
  // a notice and target's pane again; a failure is a notice. Answers whether it worked. What a
  // drop of a row runs; transfers may overlap, the bar shows the one that moved last.
  Task<bool> transfer(FileDrag drag, FileSource& target, std::string folder, std::string fileName,
                      std::optional<std::string> doneMessage = std::nullopt);
  // Copies the files among paths into folder of target, one after another; folders and paths
  // where nothing is are skipped.
  Task<void> copyLocalPaths(std::vector<std::string> paths, FileSource& target, std::string folder);

protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;

private:
  struct Notice {
    std::string message;
    design::GTone tone;
  };

  // Panes and the bar side by side, the panes sharing the width equally.
  class PanesRow : public Gtk::Box {
  public:
    PanesRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {}

  protected:
    void on_size_allocate(Gtk::Allocation& allocation) override;
  };

  void setLayout(bool compact);
  void showTransfer(std::optional<TransferProgress> transfer);
  // A transfer's outcome as a notice; while the view is off screen (the vault locked), one waits
  // until it shows again: the newest failure, else the newest success.
  void notify(std::string message, design::GTone tone);
  Task<void> pickUpload();
  Task<void> save(FileEntry entry);
  FilePaneActions dropsInto(FileSource& target);

  PlatformRegistry& m_platform;
  LocalFileSource m_local;
  SftpFileSource m_host;
  bool m_compact = false;
  std::optional<TransferProgress> m_transfer;
  std::optional<Notice> m_unseen;
  Gtk::Box m_progressSlot{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<design::GProgress> m_progress;
  PanesRow m_panes;
  FilePane m_localPane;
  TransferBar m_bar;
  FilePane m_hostPane;
  design::GButton m_upload;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
