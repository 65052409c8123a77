#pragma once

#include <glib-object.h>

// What the launcher hands the engine: the arguments for the application's entry.
G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(VeskProject, vesk_project, VESK, PROJECT, GObject)

VeskProject* vesk_project_new(void);
// Copies the null-terminated argument list (the program name already left out).
void vesk_project_set_entry_arguments(VeskProject* project, char** arguments);
// The stored list; never null (an empty list when none was set).
const char* const* vesk_project_get_entry_arguments(VeskProject* project);
G_END_DECLS
