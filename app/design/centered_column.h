#pragma once

#include <gtkmm/bin.h>

namespace vesk::design {

// Holds one child centred, at most maxWidth wide, with a margin on each side of 16 on compact
// windows and 32 otherwise; the child is as tall as it asks to be for that width.
class CenteredColumn : public Gtk::Bin {
public:
  explicit CenteredColumn(int maxWidth);

protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  int childWidth(int width) const;

  int m_maxWidth;
};

} // namespace vesk::design
