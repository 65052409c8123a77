#pragma once

#include "app/core/ssh/ssh_types.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_icon_button.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesk {

// The question about a host key the vault does not trust yet: first seen, or changed since it
// was pinned, with the fingerprints to compare and the way to accept or refuse it.
class HostKeyPanel : public Gtk::Box {
public:
  HostKeyPanel(const HostKeyPrompt& prompt, std::function<void()> accept,
               std::function<void()> cancel);

  // The server-side command that shows the same fingerprint.
  static std::string serverCommandNote(const std::string& keyType);

private:
  void addFingerprint(const std::string& label, const std::string& keyType,
                      const std::string& fingerprint, const char* toneClass);

  Gtk::Image m_icon;
  Gtk::Label m_title;
  Gtk::Label m_text;
  std::unique_ptr<design::GBanner> m_banner;
  Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::unique_ptr<design::GButton> m_cancel;
  std::unique_ptr<design::GButton> m_accept;
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
};

} // namespace vesk
