#pragma once

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <string>

namespace vesk::design {

// The mark of the operating system found on a host, in the brand font, tinted like the text
// around it; the caller's icon while none is known (or the font cannot be loaded).
class GOsMark : public Gtk::Stack {
public:
  explicit GOsMark(int pixelSize = 16);

  void show(const std::string& osId, const std::string& fallbackIcon);
  // Whether a brand mark (not the fallback icon) is shown.
  bool showsMark() const { return get_visible_child() == &m_glyph; }

private:
  int m_pixelSize;
  Gtk::Image m_fallback;
  Gtk::Label m_glyph;
};

} // namespace vesk::design
