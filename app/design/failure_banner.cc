/*
 * Builds a new banner for each changed message and takes the old one out of the box at once, but
 * deletes it only in an idle callback.
 */
#include "app/design/failure_banner.h"

namespace vesk::design {

FailureBanner::FailureBanner(std::string title, std::function<void()> dismiss)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_title(std::move(title)),
      m_dismiss(std::move(dismiss)) {
  set_no_show_all(true); // shown only with a message
  hide();
}

void FailureBanner::present(const std::optional<std::string>& message) {
  // The same message again keeps the banner as it is, so a title set in between appears only with
  // the next new message.
  if (message == m_shown && (m_banner != nullptr) == message.has_value()) return;
  m_shown = message;
  if (m_banner) {
    remove(*m_banner);
    m_leaving = std::move(m_banner);
    m_dropLeaving = SourceHandle::idle([this] {
      m_leaving.reset();
      return false;
    });
  }
  set_visible(message.has_value());
  if (!message) return;
  m_banner = std::make_unique<GBanner>(GBannerOptions{
      .message = *message, .tone = design::GTone::danger, .title = m_title, .onDismiss = m_dismiss});
  pack_start(*m_banner, Gtk::PACK_SHRINK);
  m_banner->show_all();
}

} // namespace vesk::design
