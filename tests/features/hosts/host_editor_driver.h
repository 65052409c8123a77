#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk::testing {

// Drives the host editor's sheet in a window as a person would: its fields, selects, checkboxes
// and buttons by their accessible names.
class HostEditorDriver {
public:
  explicit HostEditorDriver(std::function<GtkWidget*()> window) : m_window(std::move(window)) {}

  // The editor's sheet while it is open.
  GtkWidget* editor() const;
  // The box of the editor's select labelled label.
  GtkWidget* select(const std::string& label) const;
  GtkWidget* button(const std::string& name) const;
  bool editorShows(const std::string& text) const;
  // The text of the field labelled label.
  std::string text(const std::string& label) const;
  // What the select shows: its option's label, or its hint.
  std::string shown(const std::string& select) const;

  // Presses the editor's button (the screen's own "Add host" is under the sheet).
  void pressInEditor(const std::string& name);
  // Presses the button and waits for the sheet to close.
  void save(const std::string& label = "Add host");
  // Replaces the field's text by typing, as a person selects what is there and types over it.
  void fill(const std::string& label, const std::string& text);
  // Replaces the field's text with the text pasted from the clipboard (keys are pasted).
  void paste(const std::string& label, const std::string& text);
  // Opens the select and picks the option.
  void choose(const std::string& select, const std::string& option);
  // The options a select offers, in order.
  std::vector<std::string> options(const std::string& select);
  void tick(const std::string& checkbox);

private:
  GtkWidget* field(const std::string& label) const;
  void clear(GtkWidget* input);

  std::function<GtkWidget*()> m_window;
};

} // namespace vesk::testing
