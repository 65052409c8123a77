#include "app/design/brand_font.h"

#include <fontconfig/fontconfig.h>
#include <gio/gio.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>

// Compiled in from fonts.gresource.xml.
extern "C" void vesk_fonts_register_resource(void);

namespace vesk::design {
namespace {

constexpr char kResource[] = "/dev/vesk/fonts/fa-brands-400.ttf";

// The font's file in this user's cache (fontconfig reads fonts from files), written when it is
// missing or differs; empty when it cannot be written.
std::string fontFile() {
  vesk_fonts_register_resource();
  GBytes* bytes = g_resources_lookup_data(kResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  gchar* folder = g_build_filename(g_get_user_cache_dir(), "vesk", "fonts", nullptr);
  gchar* path = g_build_filename(folder, "fa-brands-400.ttf", nullptr);
  std::string file = path;
  gchar* stored = nullptr;
  gsize storedSize = 0;
  const bool current = g_file_get_contents(path, &stored, &storedSize, nullptr) &&
                       storedSize == size &&
                       std::string_view(stored, storedSize) == std::string_view(data, size);
  g_free(stored);
  if (!current && (g_mkdir_with_parents(folder, 0700) != 0 ||
                   !g_file_set_contents(path, data, static_cast<gssize>(size), nullptr))) {
    file.clear();
  }
  g_free(path);
  g_free(folder);
  g_bytes_unref(bytes);
  return file;
}

} // namespace

bool ensureBrandFont() {
  static const bool loaded = [] {
    const std::string file = fontFile();
    if (file.empty()) return false;
    if (!FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                reinterpret_cast<const FcChar8*>(file.c_str()))) {
      return false;
    }
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(fonts)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fonts));
    return true;
  }();
  return loaded;
}

} // namespace vesk::design
