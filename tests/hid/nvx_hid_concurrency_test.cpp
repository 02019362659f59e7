// NvxHidCtrlLib used from several threads at once: the adapter closed and reopened while another
// thread reads and writes reports. Nothing may crash, race or hang, and every call answers with
// one of its documented results.
#include <atomic>
#include <thread>
#include <vector>

#include "nvx_hid_fixture.h"

namespace nvkit::test {
namespace {

bool DocumentedReadResult(uint32_t result) {
  return result == 0 || result == 64 || result == NVX_HID_TIMEOUT;
}

TEST_F(NvxHidTest, CloseAndReopenWhileAnotherThreadReadsAndWrites) {
  OpenEchoAdapter();
  std::atomic<bool> stop{false};
  std::atomic<int> oddResults{0};
  std::thread exchanger([&] {
    std::array<uint8_t, 64> reply{};
    while (!stop) {
      const auto command = Command(7);
      const uint32_t written = NVX_HIDReportOut(0, command.data(), 64, 0);
      if (written != 0 && written != 65) ++oddResults;
      if (!DocumentedReadResult(NVX_HIDReportIn(0, reply.data(), 64, 20))) ++oddResults;
    }
  });
  for (int round = 0; round < 40; ++round) {
    NVX_CloseHID();
    std::this_thread::yield();
    EXPECT_EQ(NVX_OpenHIDWithID(kAdapterVid, kCortexPid), 1);
  }
  stop = true;
  exchanger.join();
  EXPECT_EQ(oddResults, 0);

  // The library is whole afterwards: an exchange on the last open works.
  std::array<uint8_t, 64> reply{};
  NVX_HIDReportIn(0, reply.data(), 64, 0);  // an echo the other thread left unread
  const auto command = Command(40);
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  ASSERT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 2000), 64u);
  EXPECT_EQ(reply, command);
}

// A read blocked on its time-out while the adapter is closed ends on its own handle with a
// documented result; the close does not wait for it and does not pull the handle from under it.
TEST_F(NvxHidTest, CloseDuringABlockedReadEndsTheReadCleanly) {
  OpenEchoAdapter();
  std::atomic<bool> reading{false};
  uint32_t result = 1;
  std::thread reader([&] {
    std::array<uint8_t, 64> reply{};
    reading = true;
    result = NVX_HIDReportIn(0, reply.data(), 64, 300);
  });
  ASSERT_TRUE(Eventually([&] { return reading.load(); }));
  EXPECT_EQ(NVX_CloseHID(), 1);
  reader.join();
  EXPECT_TRUE(DocumentedReadResult(result)) << result;
  std::array<uint8_t, 64> reply{};
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 10), 0u) << "closed: nothing to read from";
}

}  // namespace
}  // namespace nvkit::test
