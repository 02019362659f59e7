// Entry points called from two threads at once against the simulated adapter and target: each
// call's exchanges stay whole (data intact, every register value right), and a session ended on
// one thread while the other reads never pulls the adapter from under a transfer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driver_on_simulator.h"
#include "frame/init_dispatch.h"
#include "frame/memory_access.h"
#include "frame/register_access.h"

namespace nvkit::e2e {
namespace {

constexpr const char* kCachesOff = "-O64";
constexpr int kRounds = 60;

int32_t InitGuarded(nvprobe::Driver& driver, uint32_t code) {
  nvprobe::EntryGuard guard(driver);
  return nvprobe::DispatchInit(driver, code, nullptr);
}

TEST(TwoThreads, MemoryAndRegisterCallsAtOnceEachGetTheirOwnReplies) {
  SimulatorSetup setup;
  setup.options = kCachesOff;
  DriverOnSimulator simulator(setup);
  ASSERT_EQ(simulator.Connect(), 0);
  uint32_t pc = 0;
  ASSERT_TRUE(simulator.Target().ReadCoreRegister(15, pc));
  nvprobe::Driver& driver = simulator.Driver();

  std::atomic<int> memoryFaults{0};
  std::thread memory([&] {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<uint8_t> bytes(96);
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(round + i);
      const uint32_t address = kRamBase + 0x100 + static_cast<uint32_t>(round % 8);
      if (WriteMemory(driver, AG_MEM_WRITE, address, bytes).result != AG_MEM_OK) ++memoryFaults;
      const MemoryResult read = ReadMemory(driver, AG_MEM_READ, address, 96);
      if (read.result != AG_MEM_OK || read.bytes != bytes) ++memoryFaults;
    }
  });
  int registerFaults = 0;
  for (int round = 0; round < kRounds; ++round) {
    InitGuarded(driver, AG_GROUP_SESSION | AG_SESSION_INVALIDATE);
    AgValue value{};
    if (nvprobe::RegisterAccess(driver, AG_REG_READ, AG_REG_PC, &value) != 0 || value.u32 != pc) {
      ++registerFaults;
    }
  }
  memory.join();
  EXPECT_EQ(memoryFaults, 0);
  EXPECT_EQ(registerFaults, 0);
  EXPECT_TRUE(simulator.BoxTexts().empty());
  EXPECT_FALSE(driver.Fatal());
}

// The end of the session (and its disconnect) runs under the entry-point mutex, so a read on the
// other thread either runs whole before it or is refused after it.
TEST(TwoThreads, EndingTheSessionDuringReadsClosesTheAdapterBetweenThem) {
  SimulatorSetup setup;
  setup.options = kCachesOff;
  DriverOnSimulator simulator(setup);
  ASSERT_EQ(simulator.Connect(), 0);
  std::vector<uint8_t> expected(64, 0x3C);
  ASSERT_TRUE(simulator.Target().WriteMemory(kRamBase, expected));
  nvprobe::Driver& driver = simulator.Driver();

  std::atomic<int> reads{0};
  std::atomic<int> wrong{0};
  std::atomic<bool> refused{false};
  std::thread reader([&] {
    while (!refused) {
      const MemoryResult read = ReadMemory(driver, AG_MEM_READ, kRamBase, 64);
      if (read.result == AG_MEM_REFUSED) {
        refused = true;
      } else if (read.result != AG_MEM_OK || read.bytes != expected) {
        ++wrong;
      }
      ++reads;
    }
  });
  while (reads < 5) std::this_thread::yield();
  EXPECT_EQ(InitGuarded(driver, AG_GROUP_SESSION | AG_SESSION_END), 0);
  reader.join();
  simulator.Pump();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(refused);
  EXPECT_EQ(simulator.SessionClosedMessages(), 1);
  EXPECT_TRUE(simulator.BoxTexts().empty());
}

}  // namespace
}  // namespace nvkit::e2e
