#pragma once

#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::design {

// A scrolling list of many rows of one height that makes widgets only for the rows in view
// (and a few beyond), binding them again to other rows as it scrolls: a list of 10,000 hosts
// costs what a screenful does.
class VirtualList : public Gtk::ScrolledWindow {
public:
  using MakeRow = std::function<std::unique_ptr<Gtk::Widget>()>;
  // Shows row index of the list in a widget that make made.
  using BindRow = std::function<void(Gtk::Widget& row, std::size_t index)>;

  VirtualList(int rowHeight, int rowGap, MakeRow make, BindRow bind);

  // The number of rows; every row in view is bound again (their contents may have changed).
  void setCount(std::size_t count);
  // Space left and right of the rows, and after the last one.
  void setPadding(int side, int end);

  std::size_t count() const { return m_count; }
  std::size_t rowsMade() const { return m_rows.size(); }

protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  struct Slot {
    std::unique_ptr<Gtk::Widget> widget;
    std::size_t index; // the row it shows
  };
  void place(bool rebindAll);

  int m_rowHeight;
  int m_stride;
  MakeRow m_make;
  BindRow m_bind;
  std::size_t m_count = 0;
  int m_side = 0;
  int m_end = 0;
  int m_width = 0;
  int m_height = 0; // of the last allocation
  Gtk::Layout m_layout;
  std::vector<Slot> m_rows;
};

} // namespace vesk::design
