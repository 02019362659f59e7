// The setup sheet's Debug page over the driver and its adapter link against the simulated
// NV-Probe: the identity fields and the detected device come from the adapter's replies.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>

#include "dialogs/common/application_guard.h"
#include "dialogs/nvprobe/setup_sheet.h"
#include "driver_on_simulator.h"
#include "settings/driver_setup_host.h"

namespace nvkit::e2e {
namespace {

TEST(SetupSheetOnSimulator, DebugPageShowsTheAdapterAndTheDeviceItDetects) {
  dialogs::ApplicationGuard application;
  ASSERT_TRUE(application.Ready()) << application.Error();
  struct Case {
    uint32_t idCode;
    std::vector<QString> row;
  };
  const Case cases[] = {{0x1BB11477, {"0x1BB11477", "ARM CoreSight SW-DP"}},
                        {0x0BB11478, {"No Cortex-M SW Device Found"}}};
  for (const Case& c : cases) {
    SimulatorSetup setup;
    setup.firmwareMajor = 2;
    setup.firmwareMinor = 0x0105;
    setup.hardwareVersion = 7;
    setup.idCode = c.idCode;
    DriverOnSimulator simulator(setup);
    nvprobe::DriverOptions options = simulator.Driver().Options();
    {
      nvprobe::DriverSetupHost host(simulator.Driver());
      platform::ScriptedMessageBox boxes;
      dialogs::SetupSheet sheet(options, host, boxes, true);
      sheet.ShowPage(0);
      auto* window = &sheet.Window();
      EXPECT_EQ(window->findChild<QLineEdit*>("hwVersion")->text(), "V7");
      EXPECT_EQ(window->findChild<QLineEdit*>("firmwareVersion")->text(), "V02.15");
      auto* devices = window->findChild<QTreeWidget*>("devices");
      ASSERT_EQ(devices->topLevelItemCount(), 1);
      for (std::size_t i = 0; i < c.row.size(); ++i) {
        EXPECT_EQ(devices->topLevelItem(0)->text(static_cast<int>(i)), c.row[i]);
      }
      EXPECT_TRUE(boxes.Boxes().empty());
    }
    // The adapter the detection opened is closed with the sheet; a session starts as usual.
    EXPECT_EQ(simulator.Connect(), c.row.size() == 2 ? 0 : 1) << std::hex << c.idCode;
  }
}

}  // namespace
}  // namespace nvkit::e2e
