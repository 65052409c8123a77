#pragma once

#include "app/design/components/g_interactive.h"
#include "app/design/components/g_target.h"
#include "app/design/tokens.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include <functional>
#include <optional>
#include <string>

namespace vesk::design {

struct GIconButtonOptions {
  std::string icon;  // an icon name
  std::string label; // tooltip and accessible name
  std::function<void()> action;
  int iconSize = 20;
  std::optional<Argb> colour; // else accent when selected, else textSecondary
  bool selected = false;
};

// The 40 × 40 tile of an icon button, inside its 44 × 44 target.
class GIconTile : public GInteractive {
public:
  explicit GIconTile(const GIconButtonOptions& options);
  void setSelected(bool selected);
  void setLabel(const std::string& label); // tooltip and accessible name

private:
  Gtk::Image m_icon;
  Glib::RefPtr<Gtk::CssProvider> m_colour;
};

class GIconButton : public GTarget {
public:
  explicit GIconButton(GIconButtonOptions options);
  GIconTile& tile() { return m_tile; }

private:
  GIconTile m_tile;
};

} // namespace vesk::design
