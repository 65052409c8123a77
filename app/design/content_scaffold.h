#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::design {

// The frame of every destination screen: a header row with the title (announced as a header),
// an optional subtitle and the screen's actions at the right; an optional toolbar under it; the
// body filling the rest. The side padding follows the window: 16 when compact, 32 when wide.
class ContentScaffold : public Gtk::Box {
public:
  ContentScaffold(const std::string& title, std::vector<Gtk::Widget*> actions = {});

  void setSubtitle(const std::optional<std::string>& subtitle);
  // The toolbar and the body stay owned by the caller.
  void setToolbar(Gtk::Widget* toolbar);
  void setBody(Gtk::Widget& body);

protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  void applyPadding(int side);

  Gtk::Box m_header{Gtk::ORIENTATION_HORIZONTAL, 16};
  Gtk::Box m_titles{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label m_title;
  Gtk::Label m_subtitle;
  Gtk::Box m_actions{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box m_toolbar;
  Gtk::Widget* m_toolbarView = nullptr;
  Gtk::Widget* m_body = nullptr;
  int m_side = 0;
};

} // namespace vesk::design
