#pragma once

#include "app/core/source_handle.h"
#include "app/design/components/g_tone.h"

#include <gtkmm/overlay.h>

#include <memory>
#include <string>

namespace vesk::design {

// The main window's layer for what the app shows above a screen: modal dialogs and sheets
// (added by their own calls) and the one floating snack message at a time.
class OverlayHost : public Gtk::Overlay {
public:
  OverlayHost();
  ~OverlayHost() override;

  // The host that holds widget, or nullptr when it is not inside one.
  static OverlayHost* of(Gtk::Widget& widget);

  // Replaces any snack message on screen with this one; it hides itself after a while.
  void showSnack(const std::string& message, GTone tone);
  Gtk::Widget* snack() const { return m_snack.get(); }

private:
  std::unique_ptr<Gtk::Widget> m_snack;
  SourceHandle m_snackTimer;
};

} // namespace vesk::design
