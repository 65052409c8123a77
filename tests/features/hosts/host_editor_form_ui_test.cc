// The host editor's sheet on its own, over an unlocked vault, with the serial ports it is
// given: what the real app cannot be made to show on every machine.
#include "app/core/async/task_scope.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/features/hosts/host_editor.h"
#include "tests/features/hosts/host_editor_driver.h"
#include "tests/support/run_loop.h"
#include "tests/support/ui_input.h"
#include "tests/support/unlocked_vault.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// A window with the editor's sheet over it; the id the sheet ends with is kept.
class EditorWindow : public testing::HostEditorDriver {
public:
  explicit EditorWindow(std::vector<SerialPortListing> ports = {})
      : HostEditorDriver([this] { return GTK_WIDGET(m_window.gobj()); }),
        m_ports(std::move(ports)) {
    m_style.apply(design::Brightness::light);
    m_window.set_default_size(1100, 800);
    m_layers.add(m_base);
    m_window.add(m_layers);
    m_window.show_all();
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
    m_work.spawn(run());
    EXPECT_TRUE(testing::runLoopUntil([&] { return editor() != nullptr; }, 5s));
    testing::settle();
  }

  VaultRepository& vault() { return m_device.vault(); }
  Gtk::Window& window() { return m_window; }
  const std::optional<std::optional<std::string>>& result() const { return m_result; }

private:
  Task<void> run() {
    HostEditorContext context{
        .vault = vault(), .owner = m_layers, .saves = m_saves, .serialPorts = m_ports};
    m_result = co_await showHostEditor(m_layers, std::move(context), std::nullopt);
  }

  struct GtkmmReady {
    GtkmmReady() { Gtk::Main::init_gtkmm_internals(); }
  } m_ready;
  testing::UnlockedVault m_device;
  std::vector<SerialPortListing> m_ports;
  design::ThemeStyle m_style;
  Gtk::Window m_window;
  design::OverlayHost m_layers;
  Gtk::Label m_base{"Hosts"};
  std::optional<std::optional<std::string>> m_result;
  TaskScope m_saves;
  TaskScope m_work;
};

TEST(HostEditorFormUiTest, ADetectedPortFillsTheDeviceAndClearsItsFault) {
  EditorWindow sheet({{.path = "/dev/ttyUSB7", .description = "FT232R USB UART  ·  FTDI"},
                      {.path = "/dev/ttyS0", .description = ""}});
  // A new host's name takes the keyboard.
  EXPECT_EQ(sheet.window().get_focus()->gobj(), testing::findField(sheet.editor(), "Name"));
  sheet.fill("Name", "Console");
  sheet.pressInEditor("Serial");
  EXPECT_FALSE(sheet.editorShows("No ports were detected. Type the device path, or plug the "
                                 "adapter in and reopen this form."));
  EXPECT_EQ(sheet.shown("Detected ports"), "Choose a port");
  EXPECT_EQ(sheet.options("Detected ports"),
            (std::vector<std::string>{"/dev/ttyUSB7  ·  FT232R USB UART  ·  FTDI", "/dev/ttyS0"}));
  sheet.pressInEditor("Add host");
  const char* fault = "Choose or type the serial port, such as /dev/ttyUSB0.";
  ASSERT_TRUE(testing::runLoopUntil([&] { return sheet.editorShows(fault); }, 5s));
  sheet.choose("Detected ports", "/dev/ttyS0");
  EXPECT_EQ(sheet.text("Port"), "/dev/ttyS0");
  EXPECT_FALSE(sheet.editorShows(fault));
  sheet.save();
  ASSERT_TRUE(sheet.result() && *sheet.result());
  const VaultItem* saved = sheet.vault().state().value().byId(**sheet.result());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(std::get<HostPayload>(saved->payload).serial.device, "/dev/ttyS0");
}

TEST(HostEditorFormUiTest, AChangedSignInDropsItsFaultAndTheOfferToSave) {
  EditorWindow sheet;
  sheet.fill("Name", "db");
  const char* alsoSave = "Also save this to the vault for other hosts to use";
  // The box shows and announces what was chosen, and a second tap takes the choice back.
  GtkWidget* box = testing::findNamed(sheet.editor(), ATK_ROLE_CHECK_BOX, alsoSave);
  ASSERT_NE(box, nullptr);
  sheet.tick(alsoSave);
  EXPECT_TRUE(testing::hasAccessibleState(box, ATK_STATE_CHECKED));
  sheet.tick(alsoSave);
  EXPECT_FALSE(testing::hasAccessibleState(box, ATK_STATE_CHECKED));
  EXPECT_EQ(testing::findField(sheet.editor(), "Save it as"), nullptr);
  sheet.tick(alsoSave);
  EXPECT_TRUE(testing::hasAccessibleState(box, ATK_STATE_CHECKED));
  EXPECT_NE(testing::findField(sheet.editor(), "Save it as"), nullptr);
  sheet.pressInEditor("Add host");
  const char* fault = "Enter the password for this host.";
  ASSERT_TRUE(testing::runLoopUntil([&] { return sheet.editorShows(fault); }, 5s));
  sheet.choose("Sign in with", "A key for this host");
  sheet.choose("Sign in with", "A password for this host");
  EXPECT_FALSE(sheet.editorShows(fault));
  EXPECT_EQ(testing::findField(sheet.editor(), "Save it as"), nullptr); // the box is clear again
}

TEST(HostEditorFormUiTest, AFailedSaveSaysWhyAndKeepsTheForm) {
  EditorWindow sheet;
  sheet.fill("Name", "db");
  sheet.fill("Hostname", "db.example.com");
  sheet.fill("Username", "root");
  sheet.fill("Password", "hunter2");
  sheet.vault().lock(); // the vault cannot take the host now
  sheet.pressInEditor("Add host");
  ASSERT_TRUE(testing::runLoopUntil([&] { return sheet.editorShows("Host was not saved"); }, 5s));
  EXPECT_TRUE(sheet.editorShows("The vault is locked."));
  EXPECT_FALSE(sheet.result());
  EXPECT_EQ(sheet.text("Hostname"), "db.example.com");
  EXPECT_TRUE(testing::hasAccessibleState(sheet.button("Add host"), ATK_STATE_ENABLED));
  sheet.pressInEditor("Dismiss this message");
  EXPECT_TRUE(testing::runLoopUntil([&] { return !sheet.editorShows("Host was not saved"); }, 5s));
}

} // namespace
} // namespace vesk
