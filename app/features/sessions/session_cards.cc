/*
 * Builds the widgets that stand for a session that is connecting, has failed or was lost. Each
 * constructor copies its texts out of the SessionState and keeps no reference to it, so a card
 * does not follow later changes and a session whose state moves on needs a new card. The buttons
 * run callbacks handed in by the owner; nothing here touches the session itself. The connecting
 * and lost cards speak their main line when they come on screen.
 */
#include "app/features/sessions/session_cards.h"

#include "app/design/announce.h"

namespace vesk {

using namespace design;

namespace {

// Telnet, mosh and ssh share the last wording, so an ssh session titled db1 gives "Connecting to
// db1". A local shell has no target to name, so its title is left out.
std::string connectingLine(const SessionState& session) {
  if (session.transport == SessionTransport::local) return "Starting a local shell";
  if (session.transport == SessionTransport::serial) return "Opening " + session.title;
  return "Connecting to " + session.title;
}

} // namespace

ConnectingCard::ConnectingCard(const SessionState& session)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), m_spinner(24, 2.5), m_line(connectingLine(session)),
      m_subtitle(session.subtitle) {
  m_spinner.set_halign(Gtk::ALIGN_CENTER);
  m_spinner.set_margin_bottom(8);
  m_line.get_style_context()->add_class("vesk-session-line");
  m_subtitle.get_style_context()->add_class("vesk-caption");
  pack_start(m_spinner, Gtk::PACK_SHRINK);
  pack_start(m_line, Gtk::PACK_SHRINK);
  pack_start(m_subtitle, Gtk::PACK_SHRINK);
  show_all();
}

// Runs each time the card is mapped, so one that is hidden and shown again is announced again. The
// base call comes first, so that the card is mapped by the time the line is spoken.
void ConnectingCard::on_map() {
  Gtk::Box::on_map();
  announce(m_line, m_line.get_text());
}

FailedCard::FailedCard(const SessionState& session, std::function<void()> retry,
                       std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      m_retry({.label = "Try again", .action = std::move(retry), .expand = true}),
      m_close({.label = "Close tab",
               .action = std::move(close),
               .variant = GButtonVariant::ghost,
               .expand = true}) {
  // A refused host key also ends up here: the title still says "Could not connect to" the session,
  // and the message is the sentence resolveHostKey() stored in error.
  m_banner = std::make_unique<GBanner>(
      GBannerOptions{.message = session.error.value_or("The connection failed."),
                     .tone = GTone::danger,
                     .title = session.transport == SessionTransport::local
                                  ? "The local shell did not start"
                                  : "Could not connect to " + session.title});
  pack_start(*m_banner, Gtk::PACK_SHRINK);
  // Without a detail the label is not packed, so it has no parent and show_all() does not reach
  // it. With one it is selectable, so the user can copy the technical text.
  if (session.errorDetail) {
    m_detail.set_text(*session.errorDetail);
    m_detail.set_selectable(true);
    m_detail.set_line_wrap(true);
    m_detail.set_justify(Gtk::JUSTIFY_CENTER);
    m_detail.get_style_context()->add_class("vesk-caption");
    pack_start(m_detail, Gtk::PACK_SHRINK);
  }
  pack_start(m_retry, Gtk::PACK_SHRINK);
  pack_start(m_close, Gtk::PACK_SHRINK);
  show_all();
}

LostCard::LostCard(const SessionState& session, std::function<void()> reconnect,
                   std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), m_heading("Connection to " + session.title + " lost"),
      m_text(session.error.value_or("The connection was lost.")),
      m_close({.label = "Close tab",
               .action = std::move(close),
               .variant = GButtonVariant::ghost,
               .size = GButtonSize::sm}),
      m_reconnect({.label = "Reconnect",
                   .action = std::move(reconnect),
                   .size = GButtonSize::sm,
                   .leadingIcon = "view-refresh-symbolic"}) {
  get_style_context()->add_class("vesk-lost-card");
  m_icon.set_from_icon_name("network-offline-symbolic", Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(20);
  m_icon.set_halign(Gtk::ALIGN_START);
  m_icon.get_style_context()->add_class("vesk-warning");
  m_heading.set_xalign(0.0);
  m_heading.set_line_wrap(true);
  m_heading.set_max_width_chars(36); // the card stays within 420 pixels
  m_heading.get_style_context()->add_class("vesk-lost-heading");
  m_heading.get_accessible()->set_role(Atk::ROLE_HEADING);
  m_text.set_xalign(0.0);
  m_text.set_line_wrap(true);
  // The message can come from the far end's channel and has no length limit here, so it wraps at a
  // capped width.
  m_text.set_max_width_chars(48);
  m_text.get_style_context()->add_class("vesk-caption");
  m_buttons.set_halign(Gtk::ALIGN_END);
  m_buttons.pack_start(m_close, Gtk::PACK_SHRINK);
  m_buttons.pack_start(m_reconnect, Gtk::PACK_SHRINK);
  pack_start(m_icon, Gtk::PACK_SHRINK);
  pack_start(m_heading, Gtk::PACK_SHRINK);
  pack_start(m_text, Gtk::PACK_SHRINK);
  pack_start(m_buttons, Gtk::PACK_SHRINK);
  show_all();
}

// Speaks the heading, which names the session, and leaves the reason to be read from the card.
void LostCard::on_map() {
  Gtk::Box::on_map();
  announce(m_heading, m_heading.get_text());
}

} // namespace vesk
