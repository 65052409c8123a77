#include "app/design/centered_column.h"

#include "app/design/theme.h"

#include <algorithm>

namespace vesk::design {
namespace {

constexpr int kCompactMargin = 16;
constexpr int kMargin = 32;

int marginFor(int width) { return isCompact(width) ? kCompactMargin : kMargin; }

} // namespace

CenteredColumn::CenteredColumn(int maxWidth) : m_maxWidth(maxWidth) { set_has_window(false); }

Gtk::SizeRequestMode CenteredColumn::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void CenteredColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    int childMinimum = 0;
    int childNatural = 0;
    child->get_preferred_width(childMinimum, childNatural);
    minimum = childMinimum + 2 * kCompactMargin;
    natural = std::max(minimum, m_maxWidth + 2 * kMargin);
  }
}

void CenteredColumn::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                         int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_height_for_width(childWidth(width), minimum, natural);
  }
}

void CenteredColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0;
  int ignored = 0;
  get_preferred_width_vfunc(width, ignored);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void CenteredColumn::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  const int width = childWidth(allocation.get_width());
  Gtk::Allocation inner(allocation.get_x() + (allocation.get_width() - width) / 2,
                        allocation.get_y(), width, allocation.get_height());
  child->size_allocate(inner);
}

int CenteredColumn::childWidth(int width) const {
  int childMinimum = 0;
  int childNatural = 0;
  if (const Gtk::Widget* child = get_child()) child->get_preferred_width(childMinimum, childNatural);
  return std::max(childMinimum, std::min(m_maxWidth, width - 2 * marginFor(width)));
}

} // namespace vesk::design
