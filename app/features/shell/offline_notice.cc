/*
 * Words the notice about inactive sync servers and slides it in and out. The constructor builds
 * the content once; present() can then be called repeatedly, to refresh the pending count as well
 * as to show or hide the notice.
 */
#include "app/features/shell/offline_notice.h"

#include "app/design/announce.h"
#include "app/design/theme.h"

#include <string>

namespace vesk {

// The wording follows the count: 1 gives "Your change is saved on this device." and 3 gives "Your
// 3 changes are saved on this device.", while 0 has a sentence of its own. kResumes begins with a
// space because it is joined straight to the verb.
std::string offlineNoticeBody(int pendingCount) {
  constexpr char kResumes[] =
      " saved on this device. Sync resumes on its own once the servers are back.";
  if (pendingCount == 0) {
    return "Everything is saved on this device. Sync resumes on its own once the servers are "
           "back.";
  }
  if (pendingCount == 1) return std::string("Your change is") + kResumes;
  return "Your " + std::to_string(pendingCount) + " changes are" + kResumes;
}

OfflineNotice::OfflineNotice(std::function<void()> dismiss)
    : m_dismiss(design::GIconButtonOptions{.icon = "window-close-symbolic",
                                           .label = "Dismiss",
                                           .action = std::move(dismiss),
                                           .iconSize = 16}) {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  m_box.get_style_context()->add_class("vesk-offline-notice");
  m_icon.set_from_icon_name("network-offline-symbolic", Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(16);
  m_icon.set_valign(Gtk::ALIGN_START);
  m_title.set_text("Sync servers are inactive");
  m_title.set_xalign(0);
  m_title.get_style_context()->add_class("vesk-offline-notice-title");
  m_body.set_xalign(0);
  m_body.set_line_wrap(true);
  m_body.set_max_width_chars(1); // wraps to the notice's width instead of widening it
  m_body.get_style_context()->add_class("vesk-offline-notice-body");
  m_texts.pack_start(m_title, Gtk::PACK_SHRINK);
  m_texts.pack_start(m_body, Gtk::PACK_SHRINK);
  m_dismiss.set_valign(Gtk::ALIGN_START);
  m_box.pack_start(m_icon, Gtk::PACK_SHRINK);
  m_box.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  m_box.pack_start(m_dismiss, Gtk::PACK_SHRINK);
  m_box.set_margin_bottom(8); // the gap to the status line under it
  add(m_box);
  m_box.show_all();
}

void OfflineNotice::present(bool shown, int pendingCount) {
  // Asked for again on each call, and before set_reveal_child() starts the slide that uses it.
  set_transition_duration(
      static_cast<guint>(design::motionOf(design::motion::statusChange).count()));
  const std::string body = offlineNoticeBody(pendingCount);
  m_body.set_text(body);
  // get_reveal_child() still holds the earlier state here, so only the step from hidden to shown
  // is announced; going from 2 to 3 changes while open just updates the text. With
  // set_reveal_child() moved above this line, nothing would be announced.
  if (shown && !get_reveal_child()) design::announce(*this, m_title.get_text() + ". " + body);
  set_reveal_child(shown);
}

} // namespace vesk
