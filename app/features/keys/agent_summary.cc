/*
 * Shows the keys an SSH agent holds, or a banner saying why there are none to show. on_map() puts
 * up a placeholder and starts load(), which asks the agent, takes the placeholder away and then
 * calls showBanner() or showKeys(). m_parts owns the widgets that these methods add.
 */
#include "app/features/keys/agent_summary.h"

#include "app/design/components/g_avatar.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_list_row.h"
#include "app/design/components/g_skeleton.h"

namespace vesk {

using namespace design;

AgentSummary::AgentSummary(bool agentSupported)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_agentSupported(agentSupported) {}

void AgentSummary::on_map() {
  Gtk::Box::on_map();
  // A widget can be mapped many times, for example when hidden and shown again; the flag keeps the
  // agent from being asked more than once.
  if (m_loaded) return;
  m_loaded = true;
  auto& skeleton = *m_parts.emplace_back(std::make_unique<GSkeletonList>(1));
  pack_start(skeleton, Gtk::PACK_SHRINK);
  skeleton.show_all();
  m_work.spawn(load());
}

Task<void> AgentSummary::load() {
  std::vector<AgentIdentity> keys;
  bool reached = m_agentSupported;
  if (reached) {
    try {
      std::unique_ptr<SshAgentClient> agent = co_await SshAgentClient::connect();
      // The inner try catches a failed listing so that close() still runs on the open connection;
      // the outer one covers a connection that was not made.
      try {
        keys = co_await agent->identities();
      } catch (const std::exception&) {
        reached = false;
      }
      agent->close();
    } catch (const std::exception&) {
      reached = false;
    }
  }
  // Only the placeholder is in m_parts here. It is a direct child of this box, which remove()
  // needs; the rows added by showKeys() sit inside its list instead.
  for (auto& part : m_parts) remove(*part);
  m_parts.clear();
  if (!reached) {
    showBanner("No SSH agent is running",
               "Start ssh-agent and add a key with ssh-add. Keys on a FIDO2 security key or "
               "smart card work too once they are added to the agent.");
  } else if (keys.empty()) {
    showBanner("The SSH agent holds no keys", "Add one with ssh-add, then reopen this form.");
  } else {
    showKeys(keys);
  }
}

void AgentSummary::showBanner(const char* title, const char* message) {
  auto& banner = *m_parts.emplace_back(std::make_unique<GBanner>(
      GBannerOptions{.message = message, .tone = GTone::warning, .title = title}));
  pack_start(banner, Gtk::PACK_SHRINK);
  banner.show();
}

void AgentSummary::showKeys(const std::vector<AgentIdentity>& keys) {
  auto list = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->get_style_context()->add_class("vesk-bordered-list");
  for (const AgentIdentity& key : keys) {
    const std::string type = key.type();
    const bool securityKey = type.rfind("sk-", 0) == 0;
    // The reference is to the widget, not to its slot in m_parts, so it stays valid when the
    // vector grows.
    auto& avatar = *m_parts.emplace_back(std::make_unique<GAvatar>(
        securityKey ? "media-removable-symbolic" : "dialog-password-symbolic", 32));
    auto& row = *m_parts.emplace_back(std::make_unique<GListRow>(
        GListRowOptions{.leading = &avatar,
                        .title = key.comment.empty() ? type : key.comment,
                        .subtitle = key.fingerprint(),
                        .dense = true}));
    list->pack_start(row, Gtk::PACK_SHRINK);
  }
  pack_start(*list, Gtk::PACK_SHRINK);
  list->show_all();
  m_parts.push_back(std::move(list));
}

} // namespace vesk
