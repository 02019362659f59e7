// NvxHidCtrlLib's monitors: input reports forwarded to the registered window.
#include <mutex>

#include "nvx_hid_fixture.h"
#include "platform/window_messages.h"

namespace nvkit::test {
namespace {

// One copy-data message as recorded: tag is the message's dwData, and data is a copy of its cbData
// payload bytes taken while the handler runs.
struct CopyDataRecord {
  uintptr_t tag;
  std::vector<uint8_t> data;
};

// A window that keeps every copy-data message it is sent (from the monitor threads).
class RecordingWindow {
 public:
  // The handler runs on the thread that sends the message, so each append happens under the mutex.
  // Any message other than NV_WM_COPYDATA is answered with 0 and not recorded; a copy-data message
  // is answered with 1.
  RecordingWindow()
      : window_([this](const platform::WindowMessage& message) -> intptr_t {
          if (message.message != NV_WM_COPYDATA) return 0;
          const auto* copy = reinterpret_cast<const NvCopyData*>(message.lParam);
          const auto* bytes = static_cast<const uint8_t*>(copy->lpData);
          std::lock_guard lock(mutex_);
          records_.push_back({copy->dwData, {bytes, bytes + copy->cbData}});
          return 1;
        }) {}

  HWND Handle() { return window_.Handle(); }
  // Returns a copy taken under the lock, so a test can poll it while monitor threads keep
  // appending.
  std::vector<CopyDataRecord> Records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  // mutex_ and records_ are declared before window_, so they are built before the window can
  // deliver a message and destroyed only after the window is gone.
  std::mutex mutex_;
  std::vector<CopyDataRecord> records_;
  platform::HostWindow window_;
};

// Pairs one monitor's open and close entry points with the dwData tag its forwarded messages are
// expected to carry.
struct Monitor {
  const char* name;
  uint8_t (*open)(uint32_t);
  uint8_t (*close)(void);
  uintptr_t tag;
};

class NvxHidMonitorTest : public NvxHidTest, public ::testing::WithParamInterface<Monitor> {
 protected:
  void TearDown() override {
    NvxHidTest::TearDown();  // stops the monitors before the window goes
  }
  // Built before SetUp and destroyed after TearDown, so the registered window outlives every
  // monitor the test starts.
  RecordingWindow window_;
};

TEST_P(NvxHidMonitorTest, ForwardsEveryInputReportToTheRegisteredWindow) {
  const Monitor& monitor = GetParam();
  OpenEchoAdapter();
  ASSERT_EQ(NVX_ToRegisterHwnd(window_.Handle()), 1);
  // The enable word on entry 0 must be set before the monitor is opened; the next test shows that
  // opening without it fails.
  ASSERT_EQ(NVX_SetHIDMonitorEnable(0, 1), 1);
  ASSERT_EQ(monitor.open(0), 1);

  const auto command = Command(0x30);
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  // Forwarding happens on a monitor thread, so the first record is polled for up to two seconds
  // instead of read at once. The payload compared holds the 64 command bytes without the report-ID
  // byte.
  ASSERT_TRUE(Eventually([&] { return !window_.Records().empty(); }));
  const CopyDataRecord record = window_.Records().front();
  EXPECT_EQ(record.tag, monitor.tag);
  EXPECT_EQ(record.data, std::vector<uint8_t>(command.begin(), command.end()));
  // The drivers' read handle got its own copy.
  std::array<uint8_t, 64> reply{};
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 1000), 64u);
  EXPECT_EQ(monitor.close(), 1);
}

// Without NVX_SetHIDMonitorEnable, open returns 0. The echo exchange afterwards gives any running
// monitor something to forward, and the empty record list shows that none ran.
TEST_P(NvxHidMonitorTest, DoesNotStartOnAnEntryWithoutTheEnableWord) {
  const Monitor& monitor = GetParam();
  OpenEchoAdapter();
  NVX_ToRegisterHwnd(window_.Handle());
  EXPECT_EQ(monitor.open(0), 0);
  const auto command = Command(0x31);
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  std::array<uint8_t, 64> reply{};
  ASSERT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 1000), 64u);
  EXPECT_TRUE(window_.Records().empty());
}

TEST_P(NvxHidMonitorTest, DoesNotStartOutsideTheTable) {
  OpenEchoAdapter();
  // Index NVX_HID_MAX_DEVICES is one past the table and is refused. Entry 1 lies inside the table
  // but holds no device, so enabling it succeeds while opening a monitor on it fails.
  EXPECT_EQ(NVX_SetHIDMonitorEnable(NVX_HID_MAX_DEVICES, 1), 0);
  EXPECT_EQ(NVX_SetHIDMonitorEnable(1, 1), 1);  // inside the table, but not filled
  EXPECT_EQ(GetParam().open(1), 0);
}

INSTANTIATE_TEST_SUITE_P(Monitors, NvxHidMonitorTest,
                         ::testing::Values(Monitor{"Monitor1", NVX_OpenHIDMonitor1,
                                                   NVX_CloseHIDMonitor1, NVX_HID_MONITOR1_TAG},
                                           Monitor{"Monitor2", NVX_OpenHIDMonitor2,
                                                   NVX_CloseHIDMonitor2, NVX_HID_MONITOR2_TAG}),
                         [](const auto& test) { return std::string(test.param.name); });

// Registration returns 1 for a live window handle and 0 for null. The fixture's reset also
// registers null between tests.
TEST_F(NvxHidTest, RegisteringAWindowReportsWhetherItIsOne) {
  RecordingWindow window;
  EXPECT_EQ(NVX_ToRegisterHwnd(window.Handle()), 1);
  EXPECT_EQ(NVX_ToRegisterHwnd(nullptr), 0);
}

}  // namespace
}  // namespace nvkit::test
