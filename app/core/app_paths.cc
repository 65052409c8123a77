#include "app/core/app_paths.h"

#include "app/build_info.h"

#include <glib.h>

namespace vesk {

std::string dataDirectory() {
  gchar* path = g_build_filename(g_get_user_data_dir(), build::kApplicationId, nullptr);
  std::string directory = path;
  g_free(path);
  return directory;
}

} // namespace vesk
