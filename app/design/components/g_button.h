#pragma once

#include "app/design/components/circular_progress.h"
#include "app/design/components/g_interactive.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

namespace vesk::design {

enum class GButtonVariant { primary, secondary, ghost, danger };
enum class GButtonSize { sm, md, lg };

struct GButtonOptions {
  std::string label;
  std::function<void()> action; // none: the button is disabled
  GButtonVariant variant = GButtonVariant::primary;
  GButtonSize size = GButtonSize::md;
  std::string leadingIcon;  // an icon name, or empty
  std::string trailingIcon; // an icon name, or empty
  bool loading = false;
  std::optional<std::string> loadingLabel;
  bool expand = false; // fill the available width
  bool autofocus = false;
};

// A button: one row of optional icons and a label, or while loading a spinner and the loading
// label. A loading button keeps its enabled look but ignores taps and keys; a button without an
// action is drawn disabled.
class GButton : public GInteractive {
public:
  explicit GButton(GButtonOptions options);

  void setLoading(bool loading);
  void setButtonAction(std::function<void()> action);
  void setLabel(const std::string& label);
  void setLeadingIcon(const std::string& icon);
  void setVariant(GButtonVariant variant);
  bool loading() const { return m_options.loading; }

protected:
  bool acceptsActivation() const override { return enabled() && !m_options.loading; }

private:
  void rebuild();

  GButtonOptions m_options;
  Gtk::Box m_row;
  Gtk::Image m_leading;
  CircularProgress m_spinner;
  Gtk::Label m_label;
  Gtk::Image m_trailing;
};

} // namespace vesk::design
