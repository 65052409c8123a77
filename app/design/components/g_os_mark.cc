#include "app/design/components/g_os_mark.h"

#include "app/design/brand_font.h"
#include "app/models/host_os.h"

#include <glib.h>

namespace vesk::design {
namespace {

constexpr char32_t kGenericLinux = 0xF17C;

std::string utf8Of(char32_t glyph) {
  gchar text[8] = {};
  g_unichar_to_utf8(static_cast<gunichar>(glyph), text);
  return text;
}

} // namespace

GOsMark::GOsMark(int pixelSize) : m_pixelSize(pixelSize) {
  m_fallback.set_pixel_size(pixelSize);
  m_glyph.get_style_context()->add_class("vesk-os-mark");
  add(m_fallback);
  add(m_glyph);
  m_fallback.show();
  m_glyph.show();
  set_visible_child(m_fallback);
}

void GOsMark::show(const std::string& osId, const std::string& fallbackIcon) {
  m_fallback.set_from_icon_name(fallbackIcon, Gtk::ICON_SIZE_BUTTON);
  m_fallback.set_pixel_size(m_pixelSize);
  std::optional<char32_t> mark = HostOs::markFor(osId);
  // A mark the brand font lacks shows as the generic one.
  if (mark && !brandFontHas(*mark)) mark = kGenericLinux;
  if (!mark || !brandFontHas(*mark)) {
    set_visible_child(m_fallback); // no brand font here
    return;
  }
  Pango::AttrList attributes;
  Pango::AttrString family = Pango::Attribute::create_attr_family(kBrandFontFamily);
  Pango::AttrInt size = Pango::Attribute::create_attr_size_absolute(m_pixelSize * PANGO_SCALE);
  attributes.insert(family);
  attributes.insert(size);
  m_glyph.set_attributes(attributes);
  m_glyph.set_text(utf8Of(*mark));
  set_visible_child(m_glyph);
}

} // namespace vesk::design
