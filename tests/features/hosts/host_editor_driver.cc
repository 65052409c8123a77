#include "tests/features/hosts/host_editor_driver.h"

#include "app/features/hosts/host_editor.h"
#include "tests/support/run_loop.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <chrono>

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition) {
  const bool met = runLoopUntil(condition, 30s);
  settle();
  return met;
}

GtkWidget* openMenu() {
  return findInAnyWindow(
      [](GtkWidget* widget) { return GTK_IS_MENU(widget) && gtk_widget_get_mapped(widget); });
}

} // namespace

GtkWidget* HostEditorDriver::editor() const {
  return findWidget(m_window(), [](GtkWidget* widget) {
    return gtk_widget_get_mapped(widget) &&
           dynamic_cast<HostEditor*>(Glib::wrap(widget)) != nullptr;
  });
}

GtkWidget* HostEditorDriver::select(const std::string& label) const {
  return findNamed(editor(), ATK_ROLE_COMBO_BOX, label);
}

GtkWidget* HostEditorDriver::button(const std::string& name) const {
  return findButtonNamed(editor(), name);
}

bool HostEditorDriver::editorShows(const std::string& text) const {
  GtkWidget* label = findVisibleLabel(editor(), text);
  return label && gtk_widget_get_mapped(label);
}

GtkWidget* HostEditorDriver::field(const std::string& label) const {
  return findField(m_window(), label);
}

std::string HostEditorDriver::text(const std::string& label) const {
  GtkWidget* input = field(label);
  return input ? fieldText(input) : "";
}

std::string HostEditorDriver::shown(const std::string& select) const {
  GtkWidget* box = this->select(select);
  if (!box) return "";
  GtkWidget* label = findWidget(box, [](GtkWidget* widget) { return GTK_IS_LABEL(widget); });
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

void HostEditorDriver::pressInEditor(const std::string& name) {
  GtkWidget* found = button(name);
  ASSERT_NE(found, nullptr) << name;
  click(found);
}

void HostEditorDriver::save(const std::string& label) {
  pressInEditor(label);
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; })) << "still open";
}

void HostEditorDriver::clear(GtkWidget* input) {
  click(input);
  pressChord(input, {GDK_KEY_Control_L, GDK_KEY_a});
  pressKey(input, GDK_KEY_Delete);
}

void HostEditorDriver::fill(const std::string& label, const std::string& text) {
  GtkWidget* input = field(label);
  ASSERT_NE(input, nullptr) << label;
  clear(input);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    typeText(input, text.substr(start, end - start));
    if (end < text.size()) pressKey(input, GDK_KEY_Return);
    start = end + 1;
  }
}

void HostEditorDriver::paste(const std::string& label, const std::string& text) {
  GtkWidget* input = field(label);
  ASSERT_NE(input, nullptr) << label;
  clear(input);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
  pressChord(input, {GDK_KEY_Control_L, GDK_KEY_v});
}

void HostEditorDriver::choose(const std::string& select, const std::string& option) {
  GtkWidget* box = this->select(select);
  ASSERT_NE(box, nullptr) << select;
  click(box);
  ASSERT_TRUE(waitFor([&] { return findMenuItem(option) != nullptr; })) << option;
  click(findMenuItem(option));
  waitFor([&] { return findMenuItem(option) == nullptr; });
}

std::vector<std::string> HostEditorDriver::options(const std::string& select) {
  click(this->select(select));
  std::vector<std::string> labels;
  waitFor([&] { return openMenu() != nullptr; });
  if (GtkWidget* menu = openMenu()) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
      labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(child->data)));
    }
    g_list_free(children);
    pressKey(menu, GDK_KEY_Escape);
  }
  return labels;
}

void HostEditorDriver::tick(const std::string& checkbox) {
  GtkWidget* row = findNamed(editor(), ATK_ROLE_CHECK_BOX, checkbox);
  ASSERT_NE(row, nullptr) << checkbox;
  click(row);
}

} // namespace vesk::testing
