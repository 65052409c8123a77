/*
 * Plays a recording back into a read-only terminal at the pace it was made. load() reads all
 * events once to count them, then restart() opens a fresh source and play() begins. From there
 * schedule() drives a loop: with no event waiting it starts readAhead(), which stores one in
 * m_upcoming and calls schedule() again; with one waiting it sets a timer for showNext(), which
 * feeds the terminal and returns to schedule(). restart() swaps m_source, and that is how a read
 * still under way finds out its result is stale.
 */
#include "app/features/recordings/recording_player.h"

#include "app/core/failure.h"
#include "app/design/cairo_colour.h"
#include "app/design/terminal_theme.h"
#include "app/design/theme.h"
#include "app/features/sessions/terminal_look.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using namespace design;

namespace {

constexpr int kScreenHeight = 420;

} // namespace

RecordingPlayer::RecordingPlayer(Recordings& recordings, RecordingInfo info,
                                 const TerminalPrefs& prefs, design::Brightness brightness)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), m_recordings(recordings), m_info(std::move(info)),
      m_terminal(VTE_TERMINAL(g_object_ref_sink(vte_terminal_new()))),
      m_frame(m_screen, radius::control, colorsFor(brightness).surfaceRaised,
              colorsFor(brightness).border),
      m_playPause(GButtonOptions{.label = "Play", .leadingIcon = "media-playback-start-symbolic"}),
      m_restart(GButtonOptions{.label = "Restart",
                               .variant = GButtonVariant::secondary,
                               .leadingIcon = "media-playlist-repeat-symbolic"}),
      m_speed({{1, "1x", ""}, {2, "2x", ""}, {4, "4x", ""}}, 1,
              [this](const int& speed) { setSpeed(speed); }) {
  // Read-only, and of the recorded size whatever room the view has: the fixed canvas gives the
  // terminal the size it asks for, and the screen scrolls over it.
  vte_terminal_set_size(m_terminal, m_info.width, m_info.height);
  vte_terminal_set_input_enabled(m_terminal, FALSE);
  gtk_widget_set_can_focus(GTK_WIDGET(m_terminal), FALSE);
  applyTerminalLook(m_terminal, prefs, brightness);
  // The terminal takes its grid from the room it is given: it is given exactly the grid's.
  GtkBorder padding{};
  gtk_style_context_get_padding(gtk_widget_get_style_context(GTK_WIDGET(m_terminal)),
                                GTK_STATE_FLAG_NORMAL, &padding);
  gtk_widget_set_size_request(
      GTK_WIDGET(m_terminal),
      static_cast<int>(m_info.width * vte_terminal_get_char_width(m_terminal)) + padding.left +
          padding.right,
      static_cast<int>(m_info.height * vte_terminal_get_char_height(m_terminal)) + padding.top +
          padding.bottom);
  gtk_fixed_put(m_canvas.gobj(), GTK_WIDGET(m_terminal), 0, 0);
  // Room the recorded size leaves around the terminal has the terminal's background.
  const Argb background = paletteFor(prefs.scheme, colorsFor(brightness)).background;
  // Connected to run before the canvas's own drawing, so the colour lands under the terminal;
  // returning false lets that drawing go on.
  m_canvas.signal_draw().connect(
      [background](const Cairo::RefPtr<Cairo::Context>& cairo) {
        setSourceColour(cairo->cobj(), background);
        cairo->paint();
        return false;
      },
      false);
  m_screen.add(m_canvas);
  m_screen.set_size_request(-1, kScreenHeight);
  m_screen.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  m_controls.pack_start(m_playPause, Gtk::PACK_SHRINK);
  m_controls.pack_start(m_restart, Gtk::PACK_SHRINK);
  m_controls.pack_end(m_speed, Gtk::PACK_SHRINK);
  m_caption.set_text("Opening the recording");
  m_caption.set_halign(Gtk::ALIGN_START);
  m_caption.get_style_context()->add_class("vesk-caption");
  pack_start(m_frame, Gtk::PACK_SHRINK);
  pack_start(m_controls, Gtk::PACK_SHRINK);
  pack_start(m_caption, Gtk::PACK_SHRINK);
  show_all();
  m_work.spawn(load());
}

RecordingPlayer::~RecordingPlayer() {
  // The timer goes first because its callback uses this object. The terminal is then taken off the
  // canvas before the reference taken with g_object_ref_sink in the constructor is given back.
  m_timer.reset();
  gtk_container_remove(GTK_CONTAINER(m_canvas.gobj()), GTK_WIDGET(m_terminal));
  g_object_unref(m_terminal);
}

Task<void> RecordingPlayer::load() {
  std::size_t count = 0;
  try {
    // This source is used up by counting, so playback opens another one in restart(). Events are
    // dropped as they are counted, not collected.
    const std::shared_ptr<RecordingEvents> counting = m_recordings.openEvents(m_info);
    while (const std::optional<OutputEvent> event = co_await counting->next()) ++count;
  } catch (const std::exception& failure) {
    showFailure(failure);
    co_return;
  }
  m_count = count;
  m_loaded = true;
  // The buttons get their actions only now, so pressing them while the recording is still being
  // counted does nothing.
  m_playPause.setButtonAction([this] { m_playing ? pause() : play(); });
  m_restart.setButtonAction([this] {
    restart();
    play();
  });
  restart();
  play();
}

void RecordingPlayer::showFailure(const std::exception& failure) {
  // The first failure stays on screen; the widgets below are removed just once.
  if (m_failure) return;
  m_timer.reset();
  m_loaded = m_playing = false;
  remove(m_frame);
  remove(m_controls);
  remove(m_caption);
  m_failure =
      std::make_unique<GBanner>(GBannerOptions{.message = userMessage(failure),
                                               .tone = GTone::danger,
                                               .title = "This recording could not be opened"});
  pack_start(*m_failure, Gtk::PACK_SHRINK);
  m_failure->show();
}

void RecordingPlayer::play() {
  if (!m_loaded) return;
  // Play after the last event starts over. After a pause m_upcoming may still hold an event, and
  // playback goes on from there.
  if (m_ended && !m_upcoming) restart();
  m_playing = true;
  schedule();
}

void RecordingPlayer::pause() {
  m_timer.reset();
  m_playing = false;
  refresh();
}

void RecordingPlayer::restart() {
  m_timer.reset();
  vte_terminal_feed(m_terminal, "\033c", 2); // a full reset: an empty screen
  m_source = m_recordings.openEvents(m_info);
  m_upcoming.reset();
  m_ended = false;
  m_position = 0;
  refresh();
}

void RecordingPlayer::setSpeed(int speed) {
  m_speedFactor = speed; // from the next event on
  m_speed.setSelected(speed);
}

void RecordingPlayer::schedule() {
  m_timer.reset();
  refresh();
  if (!m_playing) return;
  // An event that arrives during a pause stays in m_upcoming until play() calls this again. The
  // check on m_reading keeps a second read from starting on a source that already has one under
  // way.
  if (!m_upcoming) {
    if (m_ended) {
      m_playing = false;
      refresh();
    } else if (m_reading != m_source.get()) {
      m_work.spawn(readAhead(m_source));
    }
    return;
  }
  // The first event comes at once. Later ones wait for the difference in time, at least 0 and at
  // most kLongestGap, divided by the speed: 3.0 s to 4.5 s at 2x is 1.5 s, so 750 ms if the cap
  // allows it. Rounding up keeps an event from showing early.
  const double gap = m_position == 0 ? 0.0
                                     : std::clamp(m_upcoming->time - m_previousTime, 0.0,
                                                  static_cast<double>(kLongestGap.count()));
  const auto wait = std::chrono::microseconds(std::llround(gap * 1'000'000.0 / m_speedFactor));
  m_timer = SourceHandle::timeout(std::chrono::ceil<std::chrono::milliseconds>(wait), [this] {
    showNext();
    return false;
  });
}

Task<void> RecordingPlayer::readAhead(std::shared_ptr<RecordingEvents> source) {
  // source is held by value, so it lives until the read ends even if restart() has replaced
  // m_source. m_reading is only compared, not followed.
  m_reading = source.get();
  std::optional<OutputEvent> event;
  try {
    event = co_await source->next();
  } catch (const std::exception& failure) {
    if (source == m_source) showFailure(failure);
  }
  // After a restart m_reading may already name the new source, whose mark must not be cleared by
  // the old read.
  if (m_reading == source.get()) m_reading = nullptr;
  if (source != m_source || m_failure) co_return; // restarted meanwhile: a new source reads
  m_upcoming = std::move(event);
  m_ended = !m_upcoming;
  schedule();
}

void RecordingPlayer::showNext() {
  // text refers into m_upcoming, so it has to be fed before the reset below.
  const std::string& text = m_upcoming->text;
  vte_terminal_feed(m_terminal, text.data(), static_cast<gssize>(text.size()));
  m_previousTime = m_upcoming->time;
  m_upcoming.reset();
  ++m_position;
  schedule();
}

void RecordingPlayer::refresh() {
  m_playPause.setLabel(m_playing ? "Pause" : "Play");
  m_playPause.setLeadingIcon(m_playing ? "media-playback-pause-symbolic"
                                       : "media-playback-start-symbolic");
  if (!m_loaded) return;
  // A recording still being written may have grown since it was counted.
  const std::size_t total = std::max({m_count, m_position, std::size_t{1}});
  const long percent =
      std::lround(static_cast<double>(m_position) * 100.0 / static_cast<double>(total));
  m_caption.set_text(std::to_string(percent) + "% played");
}

} // namespace vesk
