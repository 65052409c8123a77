#include "app/design/components/g_icon_button.h"

namespace vesk::design {

GIconTile::GIconTile(const GIconButtonOptions& options) {
  get_style_context()->add_class("g-icon-button");
  set_size_request(40, 40);
  m_icon.set_from_icon_name(options.icon, Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(options.iconSize);
  m_icon.set_halign(Gtk::ALIGN_CENTER);
  m_icon.set_valign(Gtk::ALIGN_CENTER);
  m_icon.show();
  add(m_icon);
  if (options.colour) {
    // A colour of the caller's own, for the tile and its icon in every state.
    m_colour = Gtk::CssProvider::create();
    const std::string colour = cssColor(*options.colour);
    m_colour->load_from_data(".g-icon-button, .g-icon-button image { color: " + colour +
                             "; }\n.g-icon-button:disabled, .g-icon-button:disabled image { "
                             "color: " +
                             cssColor(withOpacity(*options.colour, 0.38)) + "; }");
    get_style_context()->add_provider(m_colour, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    m_icon.get_style_context()->add_provider(m_colour, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  setLabel(options.label);
  setAction(options.action);
  setSelected(options.selected);
}

void GIconTile::setLabel(const std::string& label) {
  setSemanticLabel(label);
  setTooltip(label);
}

void GIconTile::setSelected(bool selected) {
  if (selected) {
    get_style_context()->add_class("selected");
  } else {
    get_style_context()->remove_class("selected");
  }
  setAccessibleState(ATK_STATE_SELECTED, selected);
}

GIconButton::GIconButton(GIconButtonOptions options) : m_tile(options) {
  setControl(m_tile);
  m_tile.show();
}

} // namespace vesk::design
