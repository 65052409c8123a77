/*
 * A GObject that owns one null-terminated list of strings and replaces it as a whole.
 */
#include "app/engine/project.h"

struct _VeskProject {
  GObject parent_instance;
  char** entry_arguments;
};

G_DEFINE_TYPE(VeskProject, vesk_project, G_TYPE_OBJECT)

static void vesk_project_finalize(GObject* object) {
  g_strfreev(VESK_PROJECT(object)->entry_arguments);
  G_OBJECT_CLASS(vesk_project_parent_class)->finalize(object);
}

static void vesk_project_class_init(VeskProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = vesk_project_finalize;
}

static void vesk_project_init(VeskProject* self) {
  // The single zeroed slot is the terminator of an empty list, so readers can walk it without a
  // null check.
  self->entry_arguments = g_new0(char*, 1);
}

VeskProject* vesk_project_new(void) {
  return VESK_PROJECT(g_object_new(vesk_project_get_type(), nullptr));
}

void vesk_project_set_entry_arguments(VeskProject* project, char** arguments) {
  g_strfreev(project->entry_arguments);
  project->entry_arguments = arguments ? g_strdupv(arguments) : g_new0(char*, 1);
}

// The list is lent, not copied: the pointer holds until the next set or the end of the project.
const char* const* vesk_project_get_entry_arguments(VeskProject* project) {
  return project->entry_arguments;
}
