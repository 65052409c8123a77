#pragma once

#include "app/core/source_handle.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <optional>
#include <string>

namespace vesk::design {

// A labelled progress bar with the rounded percentage, or an indeterminate bar while the
// fraction is not known. Updates that change neither the label nor the percentage shown cost
// nothing, so a transfer may report every chunk.
class GProgress : public Gtk::Box {
public:
  GProgress(const std::string& label, std::optional<double> fraction);
  void setFraction(std::optional<double> fraction);
  void setLabel(const std::string& label);

  // "13%" for 0.125: the fraction times 100, rounded half away from zero.
  static std::string percentText(double fraction);

private:
  std::string m_text;
  std::optional<long> m_percentShown; // none before the first fraction, -1 while indeterminate
  Gtk::Box m_row;
  Gtk::Label m_label;
  Gtk::Label m_percent;
  Gtk::ProgressBar m_bar;
  SourceHandle m_pulse;
};

} // namespace vesk::design
