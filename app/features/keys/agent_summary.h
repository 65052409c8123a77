#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/ssh/ssh_agent_client.h"

#include <gtkmm/box.h>

#include <memory>
#include <vector>

namespace vesk {

// What the SSH agent on this device offers: its keys, read once when first shown, or why there
// are none to use.
class AgentSummary : public Gtk::Box {
public:
  explicit AgentSummary(bool agentSupported);

protected:
  void on_map() override;

private:
  Task<void> load();
  void showBanner(const char* title, const char* message);
  void showKeys(const std::vector<AgentIdentity>& keys);

  bool m_agentSupported;
  bool m_loaded = false;
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
