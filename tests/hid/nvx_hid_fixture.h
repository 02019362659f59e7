// NvxHidCtrlLib against a private virtual HID bus; the library's state is closed around each test.
#pragma once

#include <gtest/gtest.h>
#include <nvkit/build_config.h>
#include <nvkit/nvx_hid.h>

#include <array>
#include <vector>

#include "test_bus.h"

namespace nvkit::test {

inline constexpr uint16_t kAdapterVid = NVKIT_ADAPTER_VID;
inline constexpr uint16_t kCortexPid = 0x7601;

class NvxHidTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibrary(); }
  void TearDown() override { ResetLibrary(); }

  static void ResetLibrary() {
    NVX_CloseHID();
    NVX_SetCommtex_Status(0);
    NVX_ToRegisterHwnd(nullptr);
  }

  // An echo device with the adapter's identifiers, opened as the drivers open it.
  void OpenEchoAdapter() {
    bus_.AddEcho(kAdapterVid, kCortexPid, "vhid/probe");
    ASSERT_EQ(NVX_OpenHIDWithID(kAdapterVid, kCortexPid), 1);
  }

  static std::array<uint8_t, 64> Command(uint8_t seed) {
    std::array<uint8_t, 64> command{};
    for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<uint8_t>(seed + i);
    return command;
  }

  TestBus bus_;
};

}  // namespace nvkit::test
