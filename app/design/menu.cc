#include "app/design/menu.h"

#include "app/core/async/completer.h"
#include "app/design/components/g_interactive.h"
#include "app/design/overlay_host.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <memory>

namespace vesk::design {
namespace {

using Answer = std::optional<std::size_t>;

constexpr int kMinWidth = 220;
constexpr int kMaxWidth = 320;

// One selectable row: a 24-wide icon slot, the label, and the hint at the right.
class MenuRow : public GInteractive {
public:
  MenuRow(const MenuEntryLook& look, std::function<void()> choose)
      : m_row(Gtk::ORIENTATION_HORIZONTAL, 8), m_label(look.label), m_hint(look.hint) {
    get_style_context()->add_class("g-menu-row");
    if (look.destructive) get_style_context()->add_class("destructive");
    get_accessible()->set_role(Atk::ROLE_MENU_ITEM);
    setSemanticLabel(look.label);
    set_size_request(-1, 44);
    const std::string icon = look.checked ? (*look.checked ? "object-select-symbolic" : "")
                                          : look.icon;
    m_icon.set_size_request(24, -1);
    if (!icon.empty()) {
      m_icon.set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
      m_icon.set_pixel_size(16);
    }
    m_label.set_xalign(0.0);
    m_label.set_ellipsize(Pango::ELLIPSIZE_END);
    m_hint.get_style_context()->add_class("g-menu-hint");
    m_hint.set_margin_start(16);
    m_row.pack_start(m_icon, Gtk::PACK_SHRINK);
    m_row.pack_start(m_label, Gtk::PACK_EXPAND_WIDGET);
    if (!look.hint.empty()) m_row.pack_start(m_hint, Gtk::PACK_SHRINK);
    m_row.set_margin_start(8);
    m_row.set_margin_end(12);
    m_row.show_all();
    add(m_row);
    setEnabledFlag(look.enabled);
    setAction(std::move(choose));
  }

private:
  Gtk::Box m_row;
  Gtk::Image m_icon;
  Gtk::Label m_label;
  Gtk::Label m_hint;
};

// A transparent layer over the window: the menu at its position, a tap anywhere else or Escape
// dismisses it.
class MenuLayer : public Gtk::EventBox {
public:
  MenuLayer(std::pair<int, int> position, const std::vector<MenuEntryLook>& entries,
            Completer<Answer>& answer)
      : m_answer(answer), m_menu(Gtk::ORIENTATION_VERTICAL, 0) {
    get_style_context()->add_class("g-menu-layer");
    set_can_focus(true);
    m_menu.get_style_context()->add_class("g-menu");
    m_menu.get_accessible()->set_role(Atk::ROLE_MENU);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].divider) {
        auto divider = std::make_unique<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
        divider->set_margin_top(4);
        divider->set_margin_bottom(3);
        m_menu.pack_start(*divider, Gtk::PACK_SHRINK);
        m_parts.push_back(std::move(divider));
        continue;
      }
      auto row = std::make_unique<MenuRow>(entries[i], [this, i] { m_answer.complete(i); });
      m_menu.pack_start(*row, Gtk::PACK_SHRINK);
      m_parts.push_back(std::move(row));
    }
    m_menuEvents.add(m_menu);
    m_menuEvents.set_halign(Gtk::ALIGN_START);
    m_menuEvents.set_valign(Gtk::ALIGN_START);
    m_menuEvents.signal_button_press_event().connect([](GdkEventButton*) { return true; });
    int natural = 0;
    int minimum = 0;
    m_menu.show_all();
    m_menu.get_preferred_width(minimum, natural);
    m_menu.set_size_request(std::clamp(natural, kMinWidth, kMaxWidth), -1);
    m_position = position;
    add(m_menuEvents);
    show_all();
  }

  // Keeps the menu inside the layer once the layer's size is known.
  void place() {
    int minimum = 0;
    int naturalWidth = 0;
    int naturalHeight = 0;
    m_menu.get_preferred_width(minimum, naturalWidth);
    m_menu.get_preferred_height(minimum, naturalHeight);
    const int width = std::clamp(naturalWidth, kMinWidth, kMaxWidth);
    const int x = std::clamp(m_position.first, 0, std::max(0, get_allocated_width() - width));
    const int y =
        std::clamp(m_position.second, 0, std::max(0, get_allocated_height() - naturalHeight));
    m_menuEvents.set_margin_start(x);
    m_menuEvents.set_margin_top(y);
  }

protected:
  bool on_button_press_event(GdkEventButton*) override {
    m_answer.complete(std::nullopt);
    return true;
  }
  bool on_key_press_event(GdkEventKey* event) override {
    if (event->keyval == GDK_KEY_Escape) {
      m_answer.complete(std::nullopt);
      return true;
    }
    return Gtk::EventBox::on_key_press_event(event);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::EventBox::on_size_allocate(allocation);
    if (!m_placed) {
      m_placed = true;
      place();
    }
  }

private:
  Completer<Answer>& m_answer;
  Gtk::EventBox m_menuEvents;
  Gtk::Box m_menu;
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
  std::pair<int, int> m_position;
  bool m_placed = false;
};

} // namespace

Task<std::optional<std::size_t>> showMenu(Gtk::Widget& context, std::pair<int, int> position,
                                          std::vector<MenuEntryLook> entries) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) co_return std::nullopt;
  // Window coordinates into the overlay's own.
  int x = position.first;
  int y = position.second;
  if (Gtk::Widget* toplevel = host->get_toplevel(); toplevel && toplevel != host) {
    toplevel->translate_coordinates(*host, position.first, position.second, x, y);
  }
  Completer<Answer> answer(std::nullopt);
  auto layer = std::make_unique<MenuLayer>(std::make_pair(x, y), entries, answer);
  host->add_overlay(*layer);
  layer->grab_focus();
  co_return co_await answer.wait(); // the layer leaves the window with this frame
}

std::pair<int, int> menuAnchorOf(Gtk::Widget& view) {
  Gtk::Widget* toplevel = view.get_toplevel();
  if (!toplevel || !view.get_realized()) return {0, 0};
  int x = 0;
  int y = 0;
  view.translate_coordinates(*toplevel, 0, view.get_allocated_height(), x, y);
  return {x, y};
}

} // namespace vesk::design
