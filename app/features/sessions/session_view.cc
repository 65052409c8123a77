/*
 * Shows one session and rebuilds its content when what it was built from changes. The session
 * list's subscription hands the current record to follow, which reduces it to a Shown and compares
 * that with the last one; on a difference, present clears the old widgets and builds those for the
 * phase. Answers and button presses go back to the session manager through soon, so the widget
 * that raised them isn't torn down inside its own handler. The pane, when there is one, is also
 * reached through m_pane, which is valid only as long as m_content.
 */
#include "app/features/sessions/session_view.h"

#include "app/design/centered_column.h"
#include "app/design/components/circular_progress.h"
#include "app/design/components/g_card.h"
#include "app/features/files/sftp_view.h"
#include "app/features/sessions/auth_prompt_panel.h"
#include "app/features/sessions/host_key_panel.h"
#include "app/features/sessions/session_cards.h"
#include "app/features/sessions/terminal_pane.h"

#include <gtkmm/scrolledwindow.h>

namespace vesk {

namespace {

// A view centred in a column that scrolls when the pane is short, on a card when asked.
class CentredCard : public Gtk::ScrolledWindow {
public:
  CentredCard(std::unique_ptr<Gtk::Widget> card, int maxWidth, bool onCard)
      : m_card(std::move(card)), m_column(maxWidth) {
    // No sideways scrolling: the width follows the pane, and only the height may overflow.
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    if (onCard) {
      m_frame = std::make_unique<design::GCard>(*m_card);
      m_column.add(*m_frame);
    } else {
      m_column.add(*m_card);
    }
    m_column.set_valign(Gtk::ALIGN_CENTER);
    m_column.property_margin() = 24;
    add(m_column);
    show_all();
  }

private:
  std::unique_ptr<Gtk::Widget> m_card;
  std::unique_ptr<design::GCard> m_frame; // over m_card, so it goes first
  // Declared last, so it is destroyed first, before the frame and the card it holds.
  design::CenteredColumn m_column;
};

} // namespace

SessionView::SessionView(SessionViewContext context, std::string id)
    : m_context(std::move(context)), m_id(std::move(id)),
      m_press(gtk_gesture_multi_press_new(GTK_WIDGET(gobj()))) {
  get_style_context()->add_class("vesk-session-view");
  // Seen on the way down to whatever is pressed (a terminal, a card, a read-only screen), which
  // may keep the press to itself.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_press), GTK_PHASE_CAPTURE);
  // The swapped connection passes the view as the first argument, which lets a captureless lambda
  // reach it. Outside a split there is nothing to choose between, so the press does nothing here.
  g_signal_connect_swapped(m_press, "pressed", G_CALLBACK(+[](SessionView* view) {
                             if (view->m_framed) view->focus();
                           }),
                           this);
  // The record is looked up by id on each change, as records are replaced. Once the session is
  // gone from the list, the view keeps what it last showed.
  m_watch = m_context.sessions.sessions().subscribe([this](const std::vector<SessionState>&) {
    if (const SessionState* session = m_context.sessions.byId(m_id)) follow(*session);
  });
}

// The children are detached while the overlay still exists; a files browser may live on with its
// session. The handler holds a bare pointer to this view, so it is disconnected before the
// gesture's reference from the constructor is given up.
SessionView::~SessionView() {
  clear();
  g_signal_handlers_disconnect_by_data(m_press, this);
  g_object_unref(m_press);
}

void SessionView::setPlace(bool focused, bool framed) {
  m_framed = framed;
  if (framed) {
    get_style_context()->add_class("framed");
  } else {
    get_style_context()->remove_class("framed");
  }
  if (focused) {
    get_style_context()->add_class("focused");
  } else {
    get_style_context()->remove_class("focused");
  }
  // Remembered as well as passed on: a pane built later by present starts from this value.
  m_focused = focused;
  if (m_pane) m_pane->setFocused(focused);
}

// The frame and the divider are drawn over the content, so a terminal never hides them.
bool SessionView::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  Gtk::Overlay::on_draw(context);
  get_style_context()->render_frame(context, 0, 0, get_allocated_width(), get_allocated_height());
  // False lets the other draw handlers run too.
  return false;
}

// Two states move together: which pane its tab has focused, and which session is active for the
// whole app.
void SessionView::focus() {
  m_context.sessions.tabs().focus(m_id);
  m_context.sessions.setActiveSession(m_id);
}

// Decides whether a new record needs new widgets. A waiting phase counts as a question only once
// its prompt is there, so the prompt arriving after the phase also brings a rebuild.
void SessionView::follow(const SessionState& session) {
  const bool waitingOnKey =
      session.phase == SessionPhase::awaitingHostKey && session.hostKeyPrompt.has_value();
  const bool waitingOnInput =
      session.phase == SessionPhase::awaitingInput && session.authPrompt.has_value();
  // The terminal is compared by address, so the new one a reconnect brings gets a new pane. Fields
  // left out, such as the title, can change without disturbing what is shown.
  const Shown shown{.phase = session.phase,
                    .terminal = session.terminal.get(),
                    .hostKeyPrompt = waitingOnKey,
                    .authPrompt = waitingOnInput ? session.authPrompt : std::nullopt,
                    .error = session.error};
  if (m_shown == shown) return;
  m_shown = shown;
  present(session);
}

// Takes the widgets out of the overlay before letting go of them. The card was added as an overlay
// child, so it needs the container's remove with an argument; the plain remove() takes out the
// main child. Resetting m_content drops only this view's share of a files browser.
void SessionView::clear() {
  if (m_cardHolder) Gtk::Container::remove(*m_cardHolder);
  if (m_content) remove();
  m_card.reset();
  m_cardHolder.reset();
  m_pane = nullptr;
  m_content.reset();
}

void SessionView::present(const SessionState& session) {
  clear();
  SessionManager& sessions = m_context.sessions;
  // Copied for the callbacks that run later: they hold the manager and the id, not this view,
  // which may be gone by then.
  const std::string id = m_id;
  // Builds the terminal pane and notes it in m_pane, so the caller must put the result in
  // m_content. A lost session gets it read-only.
  const auto makePane = [&](bool readOnly) {
    auto pane = std::make_unique<TerminalPane>(
        sessions, session, m_context.prefs, m_context.brightness,
        TerminalPaneOptions{.focused = m_focused,
                            .focus = [this] { focus(); },
                            .actions =
                                [&sessions, id](TerminalAction action) {
                                  if (action == TerminalAction::splitRight) {
                                    sessions.duplicate(id, PaneAxis::horizontal);
                                  } else if (action == TerminalAction::splitDown) {
                                    sessions.duplicate(id, PaneAxis::vertical);
                                  } else {
                                    sessions.duplicate(id);
                                  }
                                },
                            .readOnly = readOnly});
    m_pane = pane.get();
    return pane;
  };
  // Each answer changes what this view shows (or ends it): it runs once the tap is handled.
  const auto later = [&sessions](std::function<void()> operation) {
    return [&sessions, operation] { sessions.soon(operation); };
  };
  const auto closeIt = later([&sessions, id] { sessions.closeSoon(id); });
  const auto reconnect = later([&sessions, id] { sessions.reconnect(id); });
  switch (session.phase) {
  case SessionPhase::awaitingHostKey:
    // Without its prompt the phase falls through both questions to the connecting card, until a
    // record with the prompt arrives.
    if (session.hostKeyPrompt) {
      m_content = centred(std::make_unique<HostKeyPanel>(
                              *session.hostKeyPrompt,
                              later([&sessions, id] { sessions.resolveHostKey(id, true); }),
                              later([&sessions, id] { sessions.resolveHostKey(id, false); })),
                          560, true);
      break;
    }
    [[fallthrough]];
  case SessionPhase::awaitingInput:
    // The phase is tested again because a host-key wait without a prompt also lands here, and it
    // must not show a sign-in question.
    if (session.phase == SessionPhase::awaitingInput && session.authPrompt) {
      m_content = centred(
          std::make_unique<AuthPromptPanel>(session, *session.authPrompt,
                                            [&sessions, id](SessionManager::Answers answers) {
                                              sessions.soon([&sessions, id, answers] {
                                                sessions.answerPrompt(id, answers);
                                              });
                                            }),
          480, true);
      break;
    }
    [[fallthrough]];
  case SessionPhase::connecting:
    m_content = centred(std::make_unique<ConnectingCard>(session), 480);
    break;
  case SessionPhase::failed:
    m_content = centred(std::make_unique<FailedCard>(session, reconnect, closeIt), 480);
    break;
  case SessionPhase::closed:
    // With a terminal, its last screen stays readable under a card in the lower right corner; a
    // files session has none, so the card takes the whole view.
    if (session.terminal) {
      m_content = makePane(true);
      auto card = std::make_unique<LostCard>(session, reconnect, closeIt);
      card->set_halign(Gtk::ALIGN_END);
      card->set_valign(Gtk::ALIGN_END);
      card->property_margin() = 16;
      m_cardHolder = std::move(card);
    } else {
      m_content = centred(std::make_unique<LostCard>(session, reconnect, closeIt), 420);
    }
    break;
  case SessionPhase::connected:
    if (session.terminal) {
      m_content = makePane(false);
    } else if (std::shared_ptr<SftpClient> sftp = sessions.sftpFor(id)) {
      PlatformRegistry& platform = m_context.platform;
      // The session keeps the browser too, so it outlasts this view. The builder captures locals
      // by reference and moves sftp out, so it may run only during this call and only once.
      m_content = sessions.filesView(id, [&] {
        return std::make_unique<SftpView>(std::move(sftp), session.title, platform);
      });
    } else {
      auto waiting = std::make_unique<design::CircularProgress>(32, 3.0);
      waiting->set_halign(Gtk::ALIGN_CENTER);
      // The session counts as connected but has no file client yet, so a spinner holds the place.
      m_content = centred(std::move(waiting), 48);
    }
    break;
  }
  if (m_content) {
    add(*m_content);
    m_content->show();
  }
  if (m_cardHolder) {
    // Added over the main child, which stays visible around the card.
    add_overlay(*m_cardHolder);
    m_cardHolder->show();
  }
}

std::unique_ptr<Gtk::Widget> SessionView::centred(std::unique_ptr<Gtk::Widget> card, int maxWidth,
                                                  bool onCard) {
  return std::make_unique<CentredCard>(std::move(card), maxWidth, onCard);
}

} // namespace vesk
