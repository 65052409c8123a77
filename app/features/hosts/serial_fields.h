#pragma once

#include "app/core/terminal/serial_port_list.h"
#include "app/design/components/g_select.h"
#include "app/design/components/g_text_field.h"
#include "app/features/hosts/host_editor_state.h"

#include <gtkmm/grid.h>

#include <string>
#include <vector>

namespace vesk {

// A serial host's port and line settings: the ports found on this device to pick from, the
// device path, and speed, framing and flow control.
class SerialFields : public Gtk::Box {
public:
  SerialFields(HostEditorState& state, std::vector<SerialPortListing> detected);

  void render();
  // Puts the keyboard focus in the device field when it shows a fault; false otherwise.
  bool focusFault();

private:
  void pick(const std::string& path);

  HostEditorState& m_state;
  std::vector<SerialPortListing> m_detected;
  design::GSelect<std::string> m_detectedPorts;
  design::GTextField m_device;
  Gtk::Grid m_settings;
  design::GSelect<int> m_baudRate;
  design::GSelect<int> m_dataBits;
  design::GSelect<std::string> m_parity;
  design::GSelect<int> m_stopBits;
  design::GSelect<std::string> m_flowControl;
};

} // namespace vesk
