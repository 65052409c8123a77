#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vesk::testing {

// The first widget at or under root (depth first) that matches; nullptr when none does.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches);
// The first shown widget at or under root with that accessible role and name.
GtkWidget* findNamed(GtkWidget* root, AtkRole role, const std::string& name);
// The first shown button (push or toggle, by accessible role) whose accessible name is name.
GtkWidget* findButtonNamed(GtkWidget* root, const std::string& name);
// The first shown label at or under root whose text is text.
GtkWidget* findVisibleLabel(GtkWidget* root, const std::string& text);
// The shown text input (an entry, or a text view for several lines) that assistive technology
// names label.
GtkWidget* findField(GtkWidget* root, const std::string& label);
// The whole text of an entry or a text view.
std::string fieldText(GtkWidget* input);
// The first widget in any shown window (menus are windows of their own) that matches.
GtkWidget* findInAnyWindow(const std::function<bool(GtkWidget*)>& matches);
// The shown item of an open menu, in any window, whose accessible name is label.
GtkWidget* findMenuItem(const std::string& label);
// Whether the widget's accessible reports state, as assistive technology reads it.
bool hasAccessibleState(GtkWidget* widget, AtkStateType state);
// The first toplevel window of the given type; nullptr when none is open.
GtkWindow* findToplevel(GType type);

} // namespace vesk::testing
