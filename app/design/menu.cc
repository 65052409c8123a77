/*
 * Shows a popup menu inside the window's overlay and suspends the calling coroutine until a row is
 * chosen or the menu is dismissed. showMenu turns the position into overlay coordinates, builds
 * the panel and wraps it in a clear ModalLayer. Rows and layer share one completer: a row
 * completes it with its index, the layer with nothing. Completer, panel and layer live in the
 * coroutine frame in that order, so they are destroyed in reverse and no callback outlives the
 * answer it refers to.
 */
#include "app/design/menu.h"

#include "app/core/async/completer.h"
#include "app/design/components/g_interactive.h"
#include "app/design/modal_layer.h"
#include "app/design/overlay_host.h"

#include <gtkmm/box.h>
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
    // The 24 are requested even without an icon, so the labels line up from row to row.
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

// The menu's rows and dividers, between 220 and 320 wide.
class MenuPanel : public Gtk::Box {
public:
  MenuPanel(const std::vector<MenuEntryLook>& entries, Completer<Answer>& answer)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
    get_style_context()->add_class("g-menu");
    get_accessible()->set_role(Atk::ROLE_MENU);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].divider) {
        // 4 above, 3 below and the stylesheet's 1px separator line make 8 in all.
        auto divider = std::make_unique<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
        divider->set_margin_top(4);
        divider->set_margin_bottom(3);
        pack_start(*divider, Gtk::PACK_SHRINK);
        m_parts.push_back(std::move(divider));
        continue;
      }
      // i counts the dividers too, so it indexes the caller's list directly: in Copy, divider,
      // Delete the last row answers 2.
      auto row = std::make_unique<MenuRow>(entries[i], [&answer, i] { answer.complete(i); });
      pack_start(*row, Gtk::PACK_SHRINK);
      m_parts.push_back(std::move(row));
    }
    show_all();
    // Measured after show_all, as GTK gives hidden children no size; a natural 180 becomes a
    // request of 220.
    set_size_request(std::clamp(naturalWidth(), kMinWidth, kMaxWidth), -1);
  }

  // The corner at position, moved in as far as needed to stay inside a layer of that size.
  std::pair<int, int> placeWithin(std::pair<int, int> position, int width, int height) {
    int minimum = 0;
    int naturalHeight = 0;
    get_preferred_height(minimum, naturalHeight);
    const int menuWidth = std::clamp(naturalWidth(), kMinWidth, kMaxWidth);
    // The inner max keeps the upper bound from falling below 0, which std::clamp forbids. With x
    // 900, a layer 1000 wide and a menu 220 wide, left becomes 780; a menu taller than the layer
    // starts at 0.
    return {std::clamp(position.first, 0, std::max(0, width - menuWidth)),
            std::clamp(position.second, 0, std::max(0, height - naturalHeight))};
  }

private:
  int naturalWidth() {
    int minimum = 0;
    int natural = 0;
    get_preferred_width(minimum, natural);
    return natural;
  }

  // Owns the rows and dividers, since pack_start takes no ownership of widgets that are not
  // managed.
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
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
  MenuPanel panel(entries, answer);
  ModalLayer layer(panel, [&answer] { answer.complete(std::nullopt); }, false);
  // ModalLayer centres its panel; start alignment makes the margins below count from the overlay's
  // corner.
  layer.panelHolder().set_halign(Gtk::ALIGN_START);
  layer.panelHolder().set_valign(Gtk::ALIGN_START);
  const auto [left, top] =
      panel.placeWithin({x, y}, host->get_allocated_width(), host->get_allocated_height());
  layer.panelHolder().set_margin_start(left);
  layer.panelHolder().set_margin_top(top);
  host->add_overlay(layer);
  // Needs the layer to be in the window; with the focus here, Escape reaches its key handler.
  layer.grab_focus();
  co_return co_await answer.wait(); // the layer leaves the window with this frame
}

std::pair<int, int> menuAnchorOf(Gtk::Widget& view) {
  Gtk::Widget* toplevel = view.get_toplevel();
  if (!toplevel || !view.get_realized()) return {0, 0};
  int x = 0;
  int y = 0;
  // The y passed in is the view's own height: a button 44 high at 100, 200 gives 100, 244.
  view.translate_coordinates(*toplevel, 0, view.get_allocated_height(), x, y);
  return {x, y};
}

} // namespace vesk::design
