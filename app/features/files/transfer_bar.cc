/*
 * Builds a narrow column of two icon buttons and a caption. The upload button runs the callback
 * handed to the constructor, while the download button starts no transfer and only shows a hint
 * about dragging.
 */
#include "app/features/files/transfer_bar.h"

#include "app/design/overlays.h"

namespace vesk {

TransferBar::TransferBar(std::function<void()> pickUpload)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), m_upload({.icon = "go-next-symbolic",
                                                        .label = "Upload a file to the host",
                                                        .action = std::move(pickUpload)}),
      m_download({.icon = "go-previous-symbolic",
                  .label = "Download a file from the host",
                  .action =
                      [this] {
                        design::showGSnack(
                            *this, "Drag a file from the right pane to the left to download it.",
                            design::GTone::info);
                      }}),
      m_caption("Drag between panes") {
  get_style_context()->add_class("vesk-transfer-bar");
  // Only the width is requested; -1 leaves the height to GTK, and the fill alignment below lets
  // the bar take all the height it is given.
  set_size_request(kWidth, -1);
  set_valign(Gtk::ALIGN_FILL);
  m_caption.set_line_wrap(true);
  m_caption.set_justify(Gtk::JUSTIFY_CENTER);
  m_caption.set_max_width_chars(6);
  m_caption.get_style_context()->add_class("vesk-caption");
  auto* middle = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  middle->set_valign(Gtk::ALIGN_CENTER);
  // Expanding gives the group the spare height, so the centre alignment can hold it mid-bar.
  middle->set_vexpand(true);
  middle->pack_start(m_upload, Gtk::PACK_SHRINK);
  middle->pack_start(m_download, Gtk::PACK_SHRINK);
  middle->pack_start(m_caption, Gtk::PACK_SHRINK);
  m_upload.set_halign(Gtk::ALIGN_CENTER);
  m_download.set_halign(Gtk::ALIGN_CENTER);
  pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

} // namespace vesk
