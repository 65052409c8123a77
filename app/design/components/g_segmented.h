#pragma once

#include "app/design/components/g_interactive.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk::design {

// One segment of a segmented choice: an optional icon and a label.
class GSegment : public GInteractive {
public:
  GSegment(const std::string& label, const std::string& icon, std::function<void()> action);
  void setSelected(bool selected);

private:
  Gtk::Box m_row;
  Gtk::Image m_icon;
  Gtk::Label m_label;
};

template <typename T> struct GSegmentOption {
  T value;
  std::string label;
  std::string icon; // an icon name, or empty
};

// A choice among a few options, side by side on a track; tapping a segment reports its value,
// also when it is the selected one.
template <typename T> class GSegmented : public Gtk::Box {
public:
  GSegmented(std::vector<GSegmentOption<T>> options, T selected,
             std::function<void(const T&)> onChanged)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), m_options(std::move(options)),
        m_onChanged(std::move(onChanged)) {
    get_style_context()->add_class("g-segmented");
    set_halign(Gtk::ALIGN_START);
    for (const GSegmentOption<T>& option : m_options) {
      const T value = option.value;
      m_segments.push_back(std::make_unique<GSegment>(option.label, option.icon, [this, value] {
        if (m_onChanged) m_onChanged(value);
      }));
      pack_start(*m_segments.back(), Gtk::PACK_SHRINK);
    }
    setSelected(selected);
    show_all();
  }

  void setSelected(const T& selected) {
    for (std::size_t i = 0; i < m_options.size(); ++i) {
      m_segments[i]->setSelected(m_options[i].value == selected);
    }
  }

  void setEnabled(bool enabled) {
    for (auto& segment : m_segments) segment->setEnabledFlag(enabled);
  }

  GSegment& segment(std::size_t index) { return *m_segments.at(index); }

private:
  std::vector<GSegmentOption<T>> m_options;
  std::function<void(const T&)> m_onChanged;
  std::vector<std::unique_ptr<GSegment>> m_segments;
};

} // namespace vesk::design
