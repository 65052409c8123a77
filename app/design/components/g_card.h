#pragma once

#include "app/design/tokens.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include <optional>

namespace vesk::design {

// Content in a bordered container of radius 12, padded by the given amount or else 16 on
// compact windows and 24 on wide ones.
class GCard : public Gtk::Box {
public:
  explicit GCard(Gtk::Widget& content, std::optional<int> padding = std::nullopt,
                 std::optional<Argb> fill = std::nullopt);

protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  Gtk::Widget& m_content;
  std::optional<int> m_padding;
  Glib::RefPtr<Gtk::CssProvider> m_fill;
};

} // namespace vesk::design
