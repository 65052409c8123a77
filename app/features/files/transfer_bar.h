#pragma once

#include "app/design/components/g_icon_button.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>

namespace vesk {

// The narrow bar between the two panes: upload a picked file, a hint on how to download, and
// "Drag between panes".
class TransferBar : public Gtk::Box {
public:
  static constexpr int kWidth = 60;

  explicit TransferBar(std::function<void()> pickUpload);

private:
  design::GIconButton m_upload;
  design::GIconButton m_download;
  Gtk::Label m_caption;
};

} // namespace vesk
