#pragma once

#include "app/design/components/circular_progress.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/features/sessions/session_state.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace vesk {

// A session on its way: a spinner, what is being done and where.
class ConnectingCard : public Gtk::Box {
public:
  explicit ConnectingCard(const SessionState& session);

protected:
  void on_map() override;

private:
  design::CircularProgress m_spinner;
  Gtk::Label m_line;
  Gtk::Label m_subtitle;
};

// A session that could not connect: why, the technical detail, and the way to try again.
class FailedCard : public Gtk::Box {
public:
  FailedCard(const SessionState& session, std::function<void()> retry, std::function<void()> close);

private:
  std::unique_ptr<design::GBanner> m_banner;
  Gtk::Label m_detail;
  design::GButton m_retry;
  design::GButton m_close;
};

// A session whose connection was lost: the card that offers to reconnect.
class LostCard : public Gtk::Box {
public:
  LostCard(const SessionState& session, std::function<void()> reconnect,
           std::function<void()> close);

protected:
  void on_map() override;

private:
  Gtk::Image m_icon;
  Gtk::Label m_heading;
  Gtk::Label m_text;
  Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GButton m_close;
  design::GButton m_reconnect;
};

} // namespace vesk
