#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <vector>

namespace vesk::design {

// A placeholder block whose opacity pulses between 0.4 and 0.7 (400 ms each way) while content
// loads; it stays at 0.6 when the desktop turns animations off. Hidden from assistive
// technology.
class GSkeleton : public Gtk::Box {
public:
  GSkeleton(int width, int height, int radius);

private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
};

// Placeholder rows for a list that is loading, announced once as "Loading". Neighbouring rows
// differ in their bar widths, which repeat every 12 rows.
class GSkeletonList : public Gtk::Box {
public:
  explicit GSkeletonList(int rows);

  // The widths of row i's two bars.
  static int firstBarWidth(int row) { return 160 - 24 * (row % 3); }
  static int secondBarWidth(int row) { return 220 - 30 * (row % 4); }

private:
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
};

} // namespace vesk::design
