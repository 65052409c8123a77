#include "tests/support/widget_search.h"

namespace vesk::testing {
namespace {

struct Search {
  const std::function<bool(GtkWidget*)>* matches;
  GtkWidget* found;
};

void visit(GtkWidget* widget, gpointer data) {
  auto* search = static_cast<Search*>(data);
  if (search->found) return;
  if ((*search->matches)(widget)) {
    search->found = widget;
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), visit, data);
  }
}

} // namespace

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
  Search search{&matches, nullptr};
  visit(root, &search);
  return search.found;
}

GtkWidget* findNamed(GtkWidget* root, AtkRole role, const std::string& name) {
  return findWidget(root, [&](GtkWidget* widget) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    return gtk_widget_get_mapped(widget) && atk_object_get_role(accessible) == role &&
           g_strcmp0(atk_object_get_name(accessible), name.c_str()) == 0;
  });
}

GtkWidget* findButtonNamed(GtkWidget* root, const std::string& name) {
  return findWidget(root, [&](GtkWidget* widget) {
    if (!gtk_widget_get_mapped(widget)) return false;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    const AtkRole role = atk_object_get_role(accessible);
    if (role != ATK_ROLE_PUSH_BUTTON && role != ATK_ROLE_TOGGLE_BUTTON) return false;
    const char* accessibleName = atk_object_get_name(accessible);
    return accessibleName && name == accessibleName;
  });
}

GtkWidget* findInAnyWindow(const std::function<bool(GtkWidget*)>& matches) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* window = windows; window && !found; window = window->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(window->data))) {
      found = findWidget(GTK_WIDGET(window->data), matches);
    }
  }
  g_list_free(windows);
  return found;
}

GtkWidget* findMenuItem(const std::string& label) {
  return findInAnyWindow([&](GtkWidget* widget) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    return gtk_widget_get_mapped(widget) && atk_object_get_role(accessible) == ATK_ROLE_MENU_ITEM &&
           g_strcmp0(atk_object_get_name(accessible), label.c_str()) == 0;
  });
}

GtkWidget* findField(GtkWidget* root, const std::string& label) {
  return findWidget(root, [&](GtkWidget* widget) {
    if (!(GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget)) || !gtk_widget_get_mapped(widget)) {
      return false;
    }
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name && label == name;
  });
}

std::string fieldText(GtkWidget* input) {
  if (GTK_IS_ENTRY(input)) return gtk_entry_get_text(GTK_ENTRY(input));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(input));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* content = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string text = content;
  g_free(content);
  return text;
}

GtkWidget* findVisibleLabel(GtkWidget* root, const std::string& text) {
  return findWidget(root, [&](GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget) &&
           text == gtk_label_get_text(GTK_LABEL(widget));
  });
}

bool hasAccessibleState(GtkWidget* widget, AtkStateType state) {
  AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(widget));
  const bool has = atk_state_set_contains_state(states, state);
  g_object_unref(states);
  return has;
}

GtkWindow* findToplevel(GType type) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item && !found; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WINDOW(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

} // namespace vesk::testing
