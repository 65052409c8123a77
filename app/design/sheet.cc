#include "app/design/sheet.h"

#include "app/core/async/completer.h"
#include "app/core/scoped_connection.h"
#include "app/core/source_handle.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/modal_layer.h"
#include "app/design/overlay_host.h"
#include "app/design/theme.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace vesk::design {
namespace {

// The sheet: a header with the title and Close, a divider, and the scrolling body.
class SheetPanel : public Gtk::Box {
public:
  SheetPanel(const std::string& title, SheetBody& build, int maxWidth, Gtk::Widget& host,
             Completer<bool>& answer)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_header(Gtk::ORIENTATION_HORIZONTAL, 8),
        m_title(title),
        m_close(GIconButtonOptions{.icon = "window-close-symbolic",
                                   .label = "Close",
                                   .action = [&answer] { answer.complete(false); }}) {
    get_style_context()->add_class("g-sheet");
    m_title.set_xalign(0.0);
    m_title.get_style_context()->add_class("g-sheet-title");
    m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
    m_header.property_margin() = 12;
    m_header.set_margin_start(24);
    m_header.pack_start(m_title, Gtk::PACK_EXPAND_WIDGET);
    m_header.pack_end(m_close, Gtk::PACK_SHRINK);
    m_body = build([&answer] { answer.complete(true); });
    m_body->property_margin() = 24;
    m_scroller.add(*m_body);
    m_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    m_scroller.set_propagate_natural_height(true);
    // The body scrolls to whatever takes the keyboard focus (Tab, or a form showing its first
    // fault).
    static_cast<Gtk::Container*>(m_scroller.get_child())
        ->set_focus_vadjustment(m_scroller.get_vadjustment());
    pack_start(m_header, Gtk::PACK_SHRINK);
    pack_start(m_divider, Gtk::PACK_SHRINK);
    pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);

    m_maxWidth = maxWidth;
    fitTo(host.get_allocated_width(), host.get_allocated_height());
  }

  // Kept 32 from the edges (8 on compact windows), at most maxWidth wide and 90 % high.
  void fitTo(int width, int height) {
    m_edge = isCompact(width) ? 8 : 32;
    set_size_request(std::max(0, std::min(m_maxWidth, width - 2 * m_edge)), -1);
    m_scroller.set_max_content_height(std::max(120, static_cast<int>(height * 0.9) - 80));
  }

  int edge() const { return m_edge; }

private:
  Gtk::Box m_header;
  Gtk::Label m_title;
  GIconButton m_close;
  Gtk::Separator m_divider;
  Gtk::ScrolledWindow m_scroller;
  std::unique_ptr<Gtk::Widget> m_body;
  int m_maxWidth = 0;
  int m_edge = 32;
};

} // namespace

Task<bool> showSheet(Gtk::Widget& context, std::string title, SheetBody body, int maxWidth) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) co_return false;
  Completer<bool> answer(false);
  SheetPanel panel(title, body, maxWidth, *host, answer);
  ModalLayer layer(panel, [&answer] { answer.complete(false); }, true);
  layer.panelHolder().property_margin() = panel.edge();
  layer.get_accessible()->set_role(Atk::ROLE_DIALOG);
  layer.get_accessible()->set_name(title);
  // The window may change size while the sheet is open (a compact window grows wide). The new
  // size requests go in after the allocation that reported the change.
  SourceHandle refit;
  ScopedConnection resized(host->signal_size_allocate().connect([&](Gtk::Allocation& area) {
    const int width = area.get_width();
    const int height = area.get_height();
    refit = SourceHandle::idle([&panel, &layer, width, height] {
      panel.fitTo(width, height);
      layer.panelHolder().property_margin() = panel.edge();
      return false;
    });
  }));
  host->add_overlay(layer);
  // The keyboard goes to the sheet, unless its body already took it for one of its fields.
  auto* window = dynamic_cast<Gtk::Window*>(layer.get_toplevel());
  Gtk::Widget* focused = window ? window->get_focus() : nullptr;
  if (!focused || !focused->is_ancestor(layer)) layer.grab_focus();
  co_return co_await answer.wait(); // the layer leaves the window with this frame
}

} // namespace vesk::design
