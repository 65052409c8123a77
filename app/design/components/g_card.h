#pragma once

#include "app/design/tokens.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include <optional>

namespace vesk::design {

// Content in a bordered container of radius 12.
class GCard : public Gtk::Box {
public:
  explicit GCard(Gtk::Widget& content, std::optional<int> padding = std::nullopt,
                 std::optional<Argb> fill = std::nullopt);

private:
  Glib::RefPtr<Gtk::CssProvider> m_fill;
};

} // namespace vesk::design
