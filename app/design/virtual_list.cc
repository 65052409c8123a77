#include "app/design/virtual_list.h"

#include <algorithm>
#include <cmath>

namespace vesk::design {
namespace {

constexpr std::size_t kRowsBeyond = 4; // made past the bottom, so a short scroll shows no gap
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

} // namespace

VirtualList::VirtualList(int rowHeight, int rowGap, MakeRow make, BindRow bind)
    : m_rowHeight(rowHeight), m_stride(rowHeight + rowGap), m_make(std::move(make)),
      m_bind(std::move(bind)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(m_layout);
  m_layout.show();
  get_vadjustment()->signal_value_changed().connect([this] { place(false); });
}

void VirtualList::setCount(std::size_t count) {
  m_count = count;
  place(true);
}

void VirtualList::setPadding(int side, int end) {
  if (side == m_side && end == m_end) return;
  m_side = side;
  m_end = end;
  place(true);
}

// The rows are placed and sized for the new allocation before it is handed down, so the layout
// gives them their new sizes in this same pass (a size asked for during the pass waits for a
// later one that may never come).
void VirtualList::on_size_allocate(Gtk::Allocation& allocation) {
  const bool rebind = allocation.get_width() != m_width || m_rows.empty();
  m_width = allocation.get_width();
  m_height = allocation.get_height();
  place(rebind);
  Gtk::ScrolledWindow::on_size_allocate(allocation);
}

void VirtualList::place(bool rebindAll) {
  const int rowWidth = std::max(0, m_width - 2 * m_side);
  const int rows = static_cast<int>(m_count);
  const int total = rows == 0 ? 0 : rows * m_stride - (m_stride - m_rowHeight) + m_end;
  m_layout.set_size(static_cast<guint>(std::max(m_width, 0)), static_cast<guint>(total));

  const double top = get_vadjustment()->get_value();
  const double height = std::max(m_height, m_rowHeight);
  const std::size_t first = static_cast<std::size_t>(std::max(0.0, std::floor(top / m_stride)));
  const std::size_t wanted =
      static_cast<std::size_t>(std::ceil(height / m_stride)) + 1 + kRowsBeyond;
  const std::size_t shown = first >= m_count ? 0 : std::min(wanted, m_count - first);

  while (m_rows.size() < shown) {
    Slot slot{.widget = m_make(), .index = kNoRow};
    m_layout.put(*slot.widget, 0, 0);
    m_rows.push_back(std::move(slot));
  }
  // Each row keeps its slot while in view (index modulo the slots), so a scroll rebinds only
  // the rows that came into view.
  std::vector<bool> used(m_rows.size(), false);
  for (std::size_t index = first; index < first + shown; ++index) {
    used[index % m_rows.size()] = true;
    Slot& slot = m_rows[index % m_rows.size()];
    if (rebindAll || slot.index != index) {
      m_bind(*slot.widget, index);
      slot.index = index;
    }
    slot.widget->set_size_request(rowWidth, m_rowHeight);
    m_layout.move(*slot.widget, m_side, static_cast<int>(index) * m_stride);
    slot.widget->show();
  }
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (used[i]) continue;
    m_rows[i].widget->hide();
    m_rows[i].index = kNoRow; // what it showed may have changed by the time it shows again
  }
}

} // namespace vesk::design
