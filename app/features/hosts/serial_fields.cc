/*
 * Builds the serial part of the host editor and ties each widget to the shared HostEditorState.
 * Edits travel from a widget's callback into the form, and render() carries the line settings, the
 * port error and the busy flag back from the state to the widgets. The port has two widgets, a
 * list of detected ports and a free text field, which pick() and the text field's callback keep in
 * step. The state is held by reference, so it has to outlive this box.
 */
#include "app/features/hosts/serial_fields.h"

#include "app/core/trimmed.h"

namespace vesk {

using namespace design;

namespace {

// Pairs each number with its own decimal text, so 9600 is offered as "9600" and comes back to the
// callback as an int.
std::vector<std::pair<int, std::string>> numbers(std::initializer_list<int> values) {
  std::vector<std::pair<int, std::string>> options;
  for (int value : values) options.emplace_back(value, std::to_string(value));
  return options;
}

// The path is the value of an option and the description is only shown: "/dev/ttyUSB0" with "USB
// Serial" reads "/dev/ttyUSB0  ·  USB Serial" but still selects "/dev/ttyUSB0". A port without a
// description shows its path alone.
std::vector<std::pair<std::string, std::string>>
portsOf(const std::vector<SerialPortListing>& detected) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const SerialPortListing& port : detected) {
    options.emplace_back(
        port.path, port.description.empty() ? port.path : port.path + "  ·  " + port.description);
  }
  return options;
}

} // namespace

// The list is moved into m_detected first, and the later initializers read that member and not the
// emptied parameter. This depends on m_detected being declared before m_detectedPorts and
// m_device.
SerialFields::SerialFields(HostEditorState& state, std::vector<SerialPortListing> detected)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), m_state(state), m_detected(std::move(detected)),
      m_detectedPorts({.label = "Detected ports",
                       .options = portsOf(m_detected),
                       .onChanged = [this](const std::string& path) { pick(path); },
                       .hint = "Choose a port"}),
      m_device({.label = "Port",
                .text = state.form.serialDevice,
                .hint = "/dev/ttyUSB0",
                .helper = m_detected.empty() ? "No ports were detected. Type the device path, or "
                                               "plug the adapter in and reopen this form."
                                             : "",
                .onChanged =
                    [this](const std::string& text) {
                      m_state.form.serialDevice = text;
                      // The form keeps the text exactly as typed, while the comparison with the
                      // detected ports ignores spaces around it.
                      m_detectedPorts.setValue(trimmed(text));
                    },
                .monospace = true}),
      m_baudRate({.label = "Baud rate",
                  .options = numbers({300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200,
                                      230400, 460800, 921600}),
                  .onChanged =
                      [this](const int& value) {
                        m_state.form.baudRate = value;
                        render();
                      },
                  .hint = "Choose one"}),
      m_dataBits({.label = "Data bits",
                  .options = numbers({5, 6, 7, 8}),
                  .onChanged =
                      [this](const int& value) {
                        m_state.form.dataBits = value;
                        render();
                      },
                  .hint = "Choose one"}),
      m_parity({.label = "Parity",
                .options = {{"none", "None"}, {"odd", "Odd"}, {"even", "Even"}},
                .onChanged =
                    [this](const std::string& value) {
                      m_state.form.parity = value;
                      render();
                    },
                .hint = "Choose one"}),
      m_stopBits({.label = "Stop bits",
                  .options = numbers({1, 2}),
                  .onChanged =
                      [this](const int& value) {
                        m_state.form.stopBits = value;
                        render();
                      },
                  .hint = "Choose one"}),
      m_flowControl({.label = "Flow control",
                     .options = {{"none", "None"},
                                 {"hardware", "Hardware (RTS/CTS)"},
                                 {"software", "Software (XON/XOFF)"}},
                     .onChanged =
                         [this](const std::string& value) {
                           m_state.form.flowControl = value;
                           render();
                         },
                     .hint = "Choose one"}) {
  m_settings.set_row_spacing(16);
  m_settings.set_column_spacing(12);
  m_settings.set_column_homogeneous(true);
  m_settings.attach(m_baudRate, 0, 0);
  m_settings.attach(m_dataBits, 1, 0);
  m_settings.attach(m_parity, 0, 1);
  m_settings.attach(m_stopBits, 1, 1);
  m_settings.attach(m_flowControl, 0, 2, 2, 1);
  pack_start(m_detectedPorts, Gtk::PACK_SHRINK);
  pack_start(m_device, Gtk::PACK_SHRINK);
  pack_start(m_settings, Gtk::PACK_SHRINK);
  show_all();
  // Set after show_all() above, so that a later show_all() on a parent cannot bring back a list
  // that is hidden because no port was detected.
  m_detectedPorts.set_no_show_all(true);
  m_detectedPorts.set_visible(!m_detected.empty());
  // A stored host may already name one of the detected ports, so the list starts from the form's
  // path.
  m_detectedPorts.setValue(trimmed(m_state.form.serialDevice));
  render();
}

void SerialFields::pick(const std::string& path) {
  if (m_state.busy) return;
  // A fault reported for the earlier path no longer applies to the picked one; render() below then
  // takes the message off the field.
  m_state.errors.serialDevice.reset();
  m_device.setText(path);
  render();
}

bool SerialFields::focusFault() {
  if (!m_state.errors.serialDevice) return false;
  m_device.input().grab_focus();
  return true;
}

// Has to run after other code changes the errors or the busy flag, since the widgets are not told
// otherwise. It leaves the device text alone: that is filled at construction and afterwards
// changed by typing or by pick().
void SerialFields::render() {
  const bool idle = !m_state.busy;
  m_device.setError(m_state.errors.serialDevice);
  m_device.setEnabled(idle);
  m_detectedPorts.setEnabled(idle);
  m_baudRate.setValue(m_state.form.baudRate);
  m_dataBits.setValue(m_state.form.dataBits);
  m_parity.setValue(m_state.form.parity);
  m_stopBits.setValue(m_state.form.stopBits);
  m_flowControl.setValue(m_state.form.flowControl);
  m_baudRate.setEnabled(idle);
  m_dataBits.setEnabled(idle);
  m_parity.setEnabled(idle);
  m_stopBits.setEnabled(idle);
  m_flowControl.setEnabled(idle);
}

} // namespace vesk
