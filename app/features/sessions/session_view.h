#pragma once

#include "app/core/scoped_connection.h"
#include "app/design/brightness.h"
#include "app/features/sessions/session_manager.h"
#include "app/features/settings/terminal_prefs.h"
#include "app/platform/platform_registry.h"

#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

namespace vesk {

class TerminalPane;

// What every view of a session needs from the app.
struct SessionViewContext {
  SessionManager& sessions;
  PlatformRegistry& platform;
  TerminalPrefsController& prefs;
  std::function<design::Brightness()> brightness;
};

// One session as its phase shows it: connecting, a host-key or sign-in question, a failure, a
// lost connection over its last screen, or the terminal (the file browser, for files sessions). Inside a split it is framed, and a
// press anywhere in it focuses it.
class SessionView : public Gtk::Overlay {
public:
  SessionView(SessionViewContext context, std::string id);
  ~SessionView() override;

  void setPlace(bool focused, bool framed);

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override;

private:
  void follow(const SessionState& session);
  void present(const SessionState& session);
  void focus();
  void clear();
  std::unique_ptr<Gtk::Widget> centred(std::unique_ptr<Gtk::Widget> card, int maxWidth,
                                       bool onCard = false);

  SessionViewContext m_context;
  std::string m_id;
  GtkGesture* m_press; // any press in a framed view focuses it
  bool m_focused = false;
  bool m_framed = false;
  // What the shown view was made for: a change of any of these makes a new one.
  struct Shown {
    SessionPhase phase = SessionPhase::connecting;
    const TerminalEmulator* terminal = nullptr;
    bool hostKeyPrompt = false;
    std::optional<AuthPrompt> authPrompt; // each new question starts with empty fields
    std::optional<std::string> error;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> m_shown;
  std::shared_ptr<Gtk::Widget> m_content; // a files session's browser is the session's too
  std::unique_ptr<Gtk::Widget> m_card; // over the content (a lost session's card)
  std::unique_ptr<Gtk::Widget> m_cardHolder;
  TerminalPane* m_pane = nullptr; // in m_content, when a terminal shows
  ScopedConnection m_watch;
};

} // namespace vesk
