#include "app/design/brand_font.h"

#include <fontconfig/fontconfig.h>

#include <string_view>

namespace vesk::design {
namespace {

// The characters of the brand font, or none when it is not installed.
FcCharSet* brandCharacters() {
  FcPattern* wanted = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, kBrandFontFamily, nullptr);
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, nullptr);
  FcFontSet* found = FcFontList(nullptr, wanted, fields);
  FcCharSet* characters = nullptr;
  for (int i = 0; found && i < found->nfont && !characters; ++i) {
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(found->fonts[i], FC_CHARSET, 0, &set) == FcResultMatch) {
      characters = FcCharSetCopy(set);
    }
  }
  if (found) FcFontSetDestroy(found);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(wanted);
  return characters;
}

} // namespace

bool brandFontHas(char32_t glyph) {
  static FcCharSet* const characters = brandCharacters(); // kept for the app's life
  return characters && FcCharSetHasChar(characters, static_cast<FcChar32>(glyph));
}

} // namespace vesk::design
