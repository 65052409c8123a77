#pragma once

#include "app/core/password_strength.h"
#include "app/core/source_handle.h"

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

namespace vesk {

// How strong the master password being typed is: a bar filled by strength, its label and the
// advice, read by assistive technology as one live line.
class StrengthMeter : public Gtk::Box {
public:
  StrengthMeter();
  void rate(const PasswordAssessment& assessment);
  // Empties the bar at once.
  void clear();

private:
  class Bar : public Gtk::DrawingArea {
  public:
    Bar();
    // Moves the fill to fraction over the motion time; its colour is the CSS colour of the
    // bar's tone class.
    void fillTo(double fraction);
    void empty();

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override;

  private:
    double m_from = 0;
    double m_to = 0;
    double m_shown = 0;
    gint64 m_start = 0;
    SourceHandle m_tick;
  };

  Gtk::Box m_row;
  Bar m_bar;
  Gtk::Label m_label;
  Gtk::Label m_advice;
};

} // namespace vesk
