#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/source_handle.h"
#include "app/design/brightness.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_segmented.h"
#include "app/design/rounded_corners.h"
#include "app/features/recordings/recordings.h"
#include "app/features/settings/terminal_prefs.h"

#include <gtkmm/box.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <vte/vte.h>

#include <functional>
#include <exception>
#include <memory>
#include <optional>

namespace vesk {

// Plays a recording back in a read-only terminal of the recorded size: Play or Pause, Restart,
// a speed of 1x, 2x or 4x, and how much has been played. Pauses longer than kLongestGap play as
// kLongestGap. Opening counts the events; playing reads them as they come due, so a recording
// of any size is never whole in memory.
class RecordingPlayer : public Gtk::Box {
public:
  static constexpr std::chrono::seconds kLongestGap{2};

  RecordingPlayer(Recordings& recordings, RecordingInfo info, const TerminalPrefs& prefs,
                  design::Brightness brightness);
  ~RecordingPlayer() override;

  void play();
  void pause();
  void restart();
  void setSpeed(int speed);

private:
  Task<void> load();
  void showFailure(const std::exception& failure);
  void schedule();
  // Reads the event due next from source, then schedules it.
  Task<void> readAhead(std::shared_ptr<RecordingEvents> source);
  void showNext();
  void refresh();

  Recordings& m_recordings;
  RecordingInfo m_info;
  VteTerminal* m_terminal;
  Gtk::ScrolledWindow m_screen;
  Gtk::Fixed m_canvas; // gives the terminal its own size: the recorded one
  design::RoundedCorners m_frame;
  Gtk::Box m_controls{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GButton m_playPause;
  design::GButton m_restart;
  design::GSegmented<int> m_speed;
  Gtk::Label m_caption;
  std::unique_ptr<design::GBanner> m_failure;

  bool m_loaded = false;
  std::size_t m_count = 0;                   // of the events, as opening found them
  std::shared_ptr<RecordingEvents> m_source; // from the position on
  std::optional<OutputEvent> m_upcoming;     // the event at the position, once read
  const RecordingEvents* m_reading = nullptr; // the source a read is waiting on
  bool m_ended = false;                       // the source has no more events
  double m_previousTime = 0;                  // of the event shown last
  std::size_t m_position = 0;                 // the next event
  bool m_playing = false;
  int m_speedFactor = 1;
  SourceHandle m_timer;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
