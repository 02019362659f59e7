// AG_MemAcc and the SW port's memory operations against the simulated adapter and target:
// word merge, transfer boundaries, the cache rules, a randomized round trip checked against the
// whole RAM, failures under fault injection, verify, and the block-count refusal.
#include <gtest/gtest.h>

#include <random>

#include "driver_on_simulator.h"
#include "frame/memory_access.h"
#include "link/commands.h"
#include "platform/message_box.h"
#include "target/cached_memory.h"

namespace nvkit::e2e {
namespace {

using nvprobe::Driver;

// One past the last RAM byte; the branch loop and the end-of-RAM reads use kRamEnd - 4 and kRamEnd
// - 8.
constexpr uint32_t kRamEnd = kRamBase + kRamSize;
// Every test starts with all of RAM set to this byte, so a byte the driver writes where it should
// not differs from the expected image.
constexpr uint8_t kCanary = 0xC5;
constexpr const char* kErrorCaption = "Debugger - Cortex-M Error";
// SW port, Cache Code and Cache Memory, no reset after connect (the target keeps its state).
constexpr const char* kCachesOn = "-O70";
// Used where each access must reach the adapter, so the recorded commands show every transfer.
constexpr const char* kCachesOff = "-O64";

// Names the instances after the transfer style Transfer builds for that firmware major.
std::string FirmwareName(const ::testing::TestParamInfo<uint16_t>& info) {
  return info.param >= 2 ? "Combined" : "ThreeStep";
}

// The commands one block transfer of `words` words at `address` takes in a block mode.
std::vector<SentCommand> Transfer(uint16_t firmwareMajor, uint16_t code, uint32_t address,
                                  uint32_t words) {
  // Firmware 2 and later sends one command per block; for example one word at 0x100 gives {code,
  // 3, 0x100, 1}. Earlier firmware needs a start-address, a data step and an end command.
  if (firmwareMajor >= 2) return {{code, 3, address, words}};
  return {StartAddress(code, address), StepData(code, words), EndTransfer(code)};
}

// Joins the parts in order, so an expected command list reads step by step.
std::vector<SentCommand> Sequence(std::initializer_list<std::vector<SentCommand>> parts) {
  std::vector<SentCommand> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<uint8_t> Canary() {
  return std::vector<uint8_t>(kRamSize, kCanary);
}

class Connected {
 public:
  // RAM is filled through the simulated target, not through the driver, and the recorder is
  // cleared last, so Commands() shows only what the test itself caused.
  explicit Connected(SimulatorSetup setup) : simulator(setup) {
    EXPECT_EQ(simulator.Connect(), 0);
    EXPECT_TRUE(simulator.Target().WriteMemory(kRamBase, Canary()));
    simulator.Recorder().Clear();
  }
  Driver& driver() { return simulator.Driver(); }
  std::vector<SentCommand> Commands() { return simulator.Recorder().Commands(); }

  DriverOnSimulator simulator;
};

class BlockModes : public ::testing::TestWithParam<uint16_t> {
 protected:
  // The firmware major is the test parameter, 1 or 2.
  SimulatorSetup Setup(const char* options = kCachesOn) const {
    SimulatorSetup setup;
    setup.firmwareMajor = GetParam();
    setup.options = options;
    return setup;
  }
};

// Bytes 0x101 and 0x102 lie inside the word at 0x100, so that word is read first to merge the two
// new bytes, then one word is written.
TEST_P(BlockModes, TwoByteWriteOnePastAWordReadsTheWordAndWritesOneWord) {
  Connected target(Setup());
  const uint32_t address = kRamBase + 0x101;
  EXPECT_EQ(WriteMemory(target.driver(), AG_MEM_WRITE, address, {0xAA, 0xBB}).result, 0u);

  EXPECT_EQ(target.Commands(), Sequence({Transfer(GetParam(), kMemoryRead, kRamBase + 0x100, 1),
                                         Transfer(GetParam(), kMemoryWrite, address, 1)}));
  std::vector<uint8_t> expected = Canary();
  expected[0x101] = 0xAA;
  expected[0x102] = 0xBB;
  EXPECT_EQ(target.simulator.Ram(), expected);
}

// 0x3FE + 8 ends at 0x406: the 0x400 boundary splits it into 2 and 6 bytes, and the last of those
// ends inside the word at 0x404, which is why that word is read before two words go out from
// 0x400.
TEST_P(BlockModes, EightByteWriteAcrossA1024ByteBoundarySplitsTwoAndSix) {
  Connected target(Setup());
  const std::vector<uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(WriteMemory(target.driver(), AG_MEM_WRITE, kRamBase + 0x3FE, data).result, 0u);

  // 2 bytes merged into the word at 0x3FC; 6 bytes from the boundary, the last word merged.
  EXPECT_EQ(target.Commands(), Sequence({Transfer(GetParam(), kMemoryRead, kRamBase + 0x3FC, 1),
                                         Transfer(GetParam(), kMemoryWrite, kRamBase + 0x3FE, 1),
                                         Transfer(GetParam(), kMemoryRead, kRamBase + 0x404, 1),
                                         Transfer(GetParam(), kMemoryWrite, kRamBase + 0x400, 2)}));
  std::vector<uint8_t> expected = Canary();
  std::copy(data.begin(), data.end(), expected.begin() + 0x3FE);
  EXPECT_EQ(target.simulator.Ram(), expected);
}

TEST_P(BlockModes, ReadsAreCutAtEvery1024ByteBoundary) {
  Connected target(Setup(kCachesOff));
  // 0x402 bytes from 0x3FF reach up to 0x800: the first 1,024 bytes cover 0x3FF-0x7FE, the last 2
  // cover 0x7FF-0x800.
  const MemoryResult read = ReadMemory(target.driver(), AG_MEM_READ, kRamBase + 0x3FF, 0x402);
  EXPECT_EQ(read.result, 0u);
  EXPECT_EQ(read.bytes, std::vector<uint8_t>(0x402, kCanary));
  // AG_MemAcc hands the port 1,024 bytes, then 2; the port cuts both at the boundaries and
  // asks for whole words from the address rounded down.
  const std::vector<SentCommand> middle =
      GetParam() >= 2 ? std::vector<SentCommand>{CombinedRead(kRamBase + 0x400, 225),
                                                 CombinedRead(kRamBase + 0x784, 31)}
                      : Sequence({{StartAddress(kMemoryRead, kRamBase + 0x400)},
                                  std::vector<SentCommand>(16, StepData(kMemoryRead, 16)),
                                  {EndTransfer(kMemoryRead)}});
  // The first chunk yields one word at 0x3FF, then 256 words from 0x400 (225 + 31 combined, or 16
  // steps of 16); the second chunk, cut at 0x800, yields one word on each side.
  EXPECT_EQ(target.Commands(),
            Sequence({Transfer(GetParam(), kMemoryRead, kRamBase + 0x3FF, 1), middle,
                      Transfer(GetParam(), kMemoryRead, kRamBase + 0x7FF, 1),
                      Transfer(GetParam(), kMemoryRead, kRamBase + 0x800, 1)}));
}

// A randomized round trip of reads and writes of every alignment and length; after each write
// the whole RAM must equal the model, so a byte changed anywhere else shows.
void RoundTrip(DriverOnSimulator& simulator, uint32_t seed) {
  // A fixed seed makes every run use the same addresses, lengths and data, so a failure can be
  // repeated.
  std::mt19937 random(seed);
  std::vector<uint8_t> model = Canary();
  // ASSERT inside the lambda only returns from the lambda, which is why the loop below checks
  // HasFatalFailure.
  auto check = [&](uint32_t address, uint32_t length, bool write) {
    if (write) {
      std::vector<uint8_t> data(length);
      for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
      ASSERT_EQ(WriteMemory(simulator.Driver(), AG_MEM_WRITE, address, data).result, 0u)
          << std::hex << address << " " << length;
      std::copy(data.begin(), data.end(), model.begin() + (address - kRamBase));
      ASSERT_EQ(simulator.Ram(), model)
          << "after writing " << length << " bytes at 0x" << std::hex << address;
    } else {
      const MemoryResult read = ReadMemory(simulator.Driver(), AG_MEM_READ, address, length);
      ASSERT_EQ(read.result, 0u);
      ASSERT_EQ(read.bytes, std::vector<uint8_t>(model.begin() + (address - kRamBase),
                                                 model.begin() + (address - kRamBase) + length))
          << "reading " << length << " bytes at 0x" << std::hex << address;
    }
  };
  // Every alignment with every short length, both directions, near a transfer boundary.
  for (uint32_t offset = 0; offset < 4; ++offset) {
    // Starting at 0x7FC + offset, the longer lengths cross 0x800; for example offset 3, length 9
    // covers 0x7FF-0x807.
    for (uint32_t length = 1; length <= 9; ++length) {
      check(kRamBase + 0x7FC + offset, length, true);
      check(kRamBase + 0x7FC + offset, length, false);
    }
  }
  // Lengths up to 2600 span more than two 1,024-byte chunks; drawing the address from 0..kRamSize
  // - length keeps each access inside RAM.
  std::uniform_int_distribution<uint32_t> lengths(1, 2600);
  for (int i = 0; i < 150; ++i) {
    const uint32_t length = lengths(random);
    const uint32_t address =
        kRamBase + std::uniform_int_distribution<uint32_t>(0, kRamSize - length)(random);
    check(address, length, random() % 2 == 0);
    if (::testing::Test::HasFatalFailure()) return;
    // Now and then the cache is dropped, so reads reach the target again.
    if (i % 25 == 24) simulator.Init(AG_GROUP_SESSION | AG_SESSION_INVALIDATE);
  }
}

TEST_P(BlockModes, RandomizedRoundTripChangesNothingElse) {
  // Each option set gets its own connection, so the cached run and the uncached run share no cache
  // contents.
  for (const char* options : {kCachesOn, kCachesOff}) {
    SCOPED_TRACE(options);
    Connected target(Setup(options));
    RoundTrip(target.simulator, 20240611);
    EXPECT_TRUE(target.simulator.Boxes().empty());
    EXPECT_TRUE(target.simulator.Lines().empty());
  }
}

// Runs every BlockModes test once per firmware major, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Firmware, BlockModes, ::testing::Values(uint16_t{1}, uint16_t{2}),
                         FirmwareName);

class Cache : public ::testing::Test {
 protected:
  Cache() : target(CachesOn()) {}
  static SimulatorSetup CachesOn() {
    SimulatorSetup setup;
    setup.options = kCachesOn;
    return setup;
  }
  // Changes target RAM behind the driver's back.
  void ChangeBehind(uint32_t address, std::vector<uint8_t> bytes) {
    ASSERT_TRUE(target.simulator.Target().WriteMemory(address, bytes));
  }
  std::vector<uint8_t> Read(uint32_t address, uint32_t count, uint32_t type = AG_MEM_READ) {
    const MemoryResult read = ReadMemory(target.driver(), type, address, count);
    EXPECT_EQ(read.result, 0u);
    return read.bytes;
  }
  // Runs the target in a branch-to-self loop placed at the end of RAM.
  void RunTarget() {
    const uint32_t loop = kRamEnd - 4;
    ChangeBehind(loop, {0xFE, 0xE7, 0xFE, 0xE7});
    ASSERT_TRUE(target.simulator.Target().WriteCoreRegister(sim::kRegPC, loop));
    // After Go, TargetRunning must see the core running, which changes the cache rules the tests
    // below check.
    ASSERT_TRUE(nvprobe::Go(target.driver().Link()));
    ASSERT_TRUE(nvprobe::TargetRunning(target.driver()));
  }
  void StopTarget() {
    ASSERT_TRUE(nvprobe::Stop(target.driver().Link()));
    // QueryStatus updates the driver's view, so TargetRunning then reports the halt.
    ASSERT_TRUE(nvprobe::QueryStatus(target.driver().Link()));
    ASSERT_FALSE(nvprobe::TargetRunning(target.driver()));
  }

  Connected target;
};

// The first read fills the cache; after RAM is changed behind the driver, the second read still
// gives the canary and sends nothing, until an invalidate or a session reset drops the cache.
TEST_F(Cache, HaltedDataReadIsAnsweredFromTheCacheUntilInvalidated) {
  const uint32_t address = kRamBase + 0x40;
  EXPECT_EQ(Read(address, 4), std::vector<uint8_t>(4, kCanary));
  ChangeBehind(address, {1, 2, 3, 4});
  target.simulator.Recorder().Clear();
  EXPECT_EQ(Read(address, 4), std::vector<uint8_t>(4, kCanary)) << "answered from the cache";
  EXPECT_TRUE(target.Commands().empty());

  target.simulator.Init(AG_GROUP_SESSION | AG_SESSION_INVALIDATE);
  EXPECT_EQ(Read(address, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  ChangeBehind(address, {5, 6, 7, 8});
  EXPECT_EQ(target.simulator.Init(AG_GROUP_SESSION | AG_SESSION_RESET), 0);
  EXPECT_EQ(Read(address, 4), (std::vector<uint8_t>{5, 6, 7, 8})) << "reset invalidates";
}

// While running, the cached address is read again from the target with one command, and the read
// of the other address must not be kept: after the halt it still goes to the target and sees the
// later change.
TEST_F(Cache, DataReadWhileRunningIsNeitherServedFromNorStoredInTheCache) {
  const uint32_t cached = kRamBase + 0x80;
  const uint32_t uncached = kRamBase + 0x90;
  Read(cached, 4);
  ChangeBehind(cached, {1, 2, 3, 4});
  RunTarget();

  target.simulator.Recorder().Clear();
  EXPECT_EQ(Read(cached, 4), (std::vector<uint8_t>{1, 2, 3, 4})) << "not served from the cache";
  EXPECT_EQ(target.Commands(), (std::vector<SentCommand>{CombinedRead(cached, 1)}));
  EXPECT_EQ(Read(uncached, 4), std::vector<uint8_t>(4, kCanary));
  ChangeBehind(uncached, {9, 9, 9, 9});
  StopTarget();

  target.simulator.Recorder().Clear();
  EXPECT_EQ(Read(uncached, 4), std::vector<uint8_t>(4, 9)) << "the running read stored nothing";
  EXPECT_EQ(target.Commands(), (std::vector<SentCommand>{CombinedRead(uncached, 1)}));
}

// The address was cached before the run; after a write while running and a later change behind the
// driver, the read must show the latest bytes, not the written or the old ones.
TEST_F(Cache, WriteWhileRunningLeavesNoStaleBytesInTheCache) {
  const uint32_t address = kRamBase + 0xA0;
  Read(address, 4);
  RunTarget();
  EXPECT_EQ(WriteMemory(target.driver(), AG_MEM_WRITE, address, {1, 2, 3, 4}).result, 0u);
  StopTarget();
  ChangeBehind(address, {5, 6, 7, 8});
  EXPECT_EQ(Read(address, 4), (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST_F(Cache, NonCacheableAddressesAlwaysReachTheAdapter) {
  // The flash controller (uncached window) and the system space from 0xE0000000.
  for (const uint32_t address : {0x40020000u, 0xE000ED00u, 0xE00FF000u}) {
    for (const uint32_t type : {AG_MEM_READ, AG_MEM_READ_CODE}) {
      target.simulator.Recorder().Clear();
      Read(address, 4, type);
      Read(address, 4, type);
      const std::vector<SentCommand> commands = target.Commands();
      const auto reads = std::count_if(commands.begin(), commands.end(),
                                       [](const SentCommand& c) { return c.code == kMemoryRead; });
      // Two reads of the same address must each send a read; a cache hit would leave only one.
      EXPECT_GE(reads, 2) << std::hex << address << " type " << type;
    }
  }
  target.simulator.Recorder().Clear();
  Read(kRamBase, 4);
  Read(kRamBase, 4);
  // By contrast the second RAM read is answered from the cache, so only the first sends a command.
  EXPECT_EQ(target.Commands().size(), 1u) << "RAM is cached";
}

// An 8-byte code read at 0x200 fetches 128 words from 0x200 and 128 from 0x400, that is
// 0x200-0x5FF; a read at 0x5F0 of 16 bytes ends at 0x600 and sends nothing.
TEST_F(Cache, CodeReadPrefetches1024Bytes) {
  EXPECT_EQ(Read(kRamBase + 0x200, 8, AG_MEM_READ_CODE), std::vector<uint8_t>(8, kCanary));
  EXPECT_EQ(target.Commands(), (std::vector<SentCommand>{CombinedRead(kRamBase + 0x200, 128),
                                                         CombinedRead(kRamBase + 0x400, 128)}));
  target.simulator.Recorder().Clear();
  Read(kRamBase + 0x5F0, 16, AG_MEM_READ_CODE);
  EXPECT_TRUE(target.Commands().empty()) << "inside the prefetched kilobyte";
}

// A prefetch from kRamEnd - 8 would run past the end of RAM; the read itself must still succeed.
TEST_F(Cache, CodeReadAtTheEndOfRamIsNotFailedByItsPrefetch) {
  EXPECT_EQ(Read(kRamEnd - 8, 8, AG_MEM_READ_CODE), std::vector<uint8_t>(8, kCanary));
}

// The first read creates the memory image for RAM; Disconnect must release it, so AttributeBytes
// returns null again.
TEST_F(Cache, DisconnectFreesTheImage) {
  Read(kRamBase, 4);
  ASSERT_NE(target.driver().Memory().AttributeBytes(kRamBase), nullptr);
  target.driver().Disconnect();
  EXPECT_EQ(target.driver().Memory().AttributeBytes(kRamBase), nullptr);
}

// Failures of each step, named in the box; the pending status printed; the session stays up
// while the target is halted.
struct FailureCase {
  // Used as the instance name.
  const char* name;
  uint16_t firmwareMajor;
  bool write;
  uint32_t address;
  uint32_t count;
  // With nth and action, handed to AddFault: the nth report of this kind is refused or corrupted.
  sim::ReportKind kind;
  uint32_t nth;
  sim::FaultAction action;
  // The exact message box texts expected, in order.
  std::vector<std::string> boxes;
  // Expected in both range.result and range.address.
  uint32_t failingAddress;
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, NameTheFunctionAndStep) {
  const FailureCase& c = GetParam();
  SimulatorSetup setup;
  setup.firmwareMajor = c.firmwareMajor;
  // With caches off every access reaches the adapter, so the injected failure hits the intended
  // step.
  setup.options = kCachesOff;
  Connected target(setup);
  target.simulator.AddFault(c.kind, c.nth, c.action);

  const MemoryResult done = c.write ? WriteMemory(target.driver(), AG_MEM_WRITE, c.address,
                                                  std::vector<uint8_t>(c.count, 0x11))
                                    : ReadMemory(target.driver(), AG_MEM_READ, c.address, c.count);
  // Boxes and printed lines are checked only after Pump.
  target.simulator.Pump();
  EXPECT_EQ(done.result, c.write ? AG_MEM_WRITE_FAILED : AG_MEM_READ_FAILED);
  EXPECT_EQ(done.range.result, c.failingAddress);
  EXPECT_EQ(done.range.address, c.failingAddress);
  EXPECT_EQ(target.simulator.BoxTexts(), c.boxes);
  EXPECT_EQ(target.simulator.Lines(), std::vector<std::string>{"Internal DLL Error\n"});
  EXPECT_EQ(target.simulator.SessionClosedMessages(), 0) << "halted: the session goes on";

  // With the injected failures cleared, a write and a read at kRamBase must work, proving the
  // session survived.
  target.simulator.Bus().ClearFaults();
  EXPECT_EQ(WriteMemory(target.driver(), AG_MEM_WRITE, kRamBase, {1, 2, 3, 4}).result, 0u);
  EXPECT_EQ(ReadMemory(target.driver(), AG_MEM_READ, kRamBase, 4).bytes,
            (std::vector<uint8_t>{1, 2, 3, 4}));
}

using sim::FaultAction;
using sim::ReportKind;

// Comes as an extra first box when a combined read's output report is refused.
const char* const kReportOutFailed = "New_MemOpt_ReadMemData->NVX_HIDReportOut failed.\n";
const char* const kNotAccepted = "output report not accepted (0 of 65 bytes)\n";

// CombinedReadCorruptStatus reads 0x20 bytes from 0x3F0, cut at 0x400, so the second input report
// belongs to the second chunk and the failure is at 0x400 after 16 bytes; the three-step cases use
// nth 1, 2 and 3 for the start, data and end command; MergeReadOfAnUnalignedWrite fails the merge
// read of the word at 0x30 while the range reports 0x31; SecondChunkOfAWrite splits 0x10 bytes
// from 0x3F8 at 0x400.
INSTANTIATE_TEST_SUITE_P(
    Steps, Failures,
    ::testing::Values(
        FailureCase{"CombinedReadRefused",
                    2,
                    false,
                    kRamBase + 0x10,
                    8,
                    ReportKind::Output,
                    1,
                    FaultAction::Refuse,
                    {kReportOutFailed,
                     std::string("SWD_ReadARMMem->New_MemOpt_ReadMemData failed.\nAddress "
                                 "0x20000010: New_MemOpt_ReadMemData (0x0006): ") +
                         kNotAccepted},
                    kRamBase + 0x10},
        FailureCase{"CombinedReadCorruptStatus",
                    2,
                    false,
                    kRamBase + 0x3F0,
                    0x20,
                    ReportKind::Input,
                    2,
                    FaultAction::Corrupt,
                    {"SWD_ReadARMMem->New_MemOpt_ReadMemData failed.\nAddress 0x20000400: "
                     "New_MemOpt_ReadMemData (0x0006): adapter status 254 after 16 data bytes\n"},
                    kRamBase + 0x400},
        FailureCase{"ThreeStepStart",
                    1,
                    false,
                    kRamBase,
                    8,
                    ReportKind::Output,
                    1,
                    FaultAction::Refuse,
                    {std::string("SWD_ReadARMMem->MemOpt_TransStartAddr failed.\nAddress "
                                 "0x20000000: MemOpt_TransStartAddr (0x0006): ") +
                     kNotAccepted},
                    kRamBase},
        FailureCase{"ThreeStepReadData",
                    1,
                    false,
                    kRamBase,
                    8,
                    ReportKind::Output,
                    2,
                    FaultAction::Refuse,
                    {std::string("SWD_ReadARMMem->MemOpt_ReadMemData failed.\nAddress 0x20000000: "
                                 "MemOpt_ReadMemData (0x0006): ") +
                     kNotAccepted},
                    kRamBase},
        FailureCase{"ThreeStepReadEnd",
                    1,
                    false,
                    kRamBase,
                    8,
                    ReportKind::Output,
                    3,
                    FaultAction::Refuse,
                    {std::string("SWD_ReadARMMem->MemOpt_TransEndCmd failed.\nAddress 0x20000000: "
                                 "MemOpt_TransEndCmd (0x0006): ") +
                     kNotAccepted},
                    kRamBase},
        FailureCase{"CombinedWrite",
                    2,
                    true,
                    kRamBase + 0x20,
                    8,
                    ReportKind::Input,
                    1,
                    FaultAction::Corrupt,
                    {"SWD_WriteARMMem->New_MemOpt_WriteMemData failed.\nAddress 0x20000020: "
                     "New_MemOpt_WriteMemData (0x8006): adapter status 254\n"},
                    kRamBase + 0x20},
        FailureCase{"ThreeStepWriteStart",
                    1,
                    true,
                    kRamBase,
                    8,
                    ReportKind::Output,
                    1,
                    FaultAction::Refuse,
                    {std::string("SWD_WriteARMMem->MemOpt_TransStartAddr failed.\nAddress "
                                 "0x20000000: MemOpt_TransStartAddr (0x8006): ") +
                     kNotAccepted},
                    kRamBase},
        FailureCase{"ThreeStepWriteData",
                    1,
                    true,
                    kRamBase,
                    8,
                    ReportKind::Input,
                    2,
                    FaultAction::Corrupt,
                    {"SWD_WriteARMMem->MemOpt_WriteMemData failed.\nAddress 0x20000000: "
                     "MemOpt_WriteMemData (0x8006): adapter status 254\n"},
                    kRamBase},
        FailureCase{"ThreeStepWriteEnd",
                    1,
                    true,
                    kRamBase,
                    8,
                    ReportKind::Output,
                    3,
                    FaultAction::Refuse,
                    {std::string("SWD_WriteARMMem->MemOpt_TransEndCmd failed.\nAddress 0x20000000: "
                                 "MemOpt_TransEndCmd (0x8006): ") +
                     kNotAccepted},
                    kRamBase},
        FailureCase{"MergeReadOfAnUnalignedWrite",
                    2,
                    true,
                    kRamBase + 0x31,
                    2,
                    ReportKind::Output,
                    1,
                    FaultAction::Refuse,
                    {kReportOutFailed,
                     std::string("SWD_ReadARMMem->New_MemOpt_ReadMemData failed.\nAddress "
                                 "0x20000030: New_MemOpt_ReadMemData (0x0006): ") +
                         kNotAccepted},
                    kRamBase + 0x31},
        FailureCase{"SecondChunkOfAWrite",
                    2,
                    true,
                    kRamBase + 0x3F8,
                    0x10,
                    ReportKind::Input,
                    2,
                    FaultAction::Corrupt,
                    {"SWD_WriteARMMem->New_MemOpt_WriteMemData failed.\nAddress 0x20000400: "
                     "New_MemOpt_WriteMemData (0x8006): adapter status 254\n"},
                    kRamBase + 0x400}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

// Same corrupted status as in the halted cases, but with the core running the session is closed
// once and the next access is refused.
TEST(MemoryFailureWhileRunning, EndsTheSession) {
  Connected target(SimulatorSetup{2, kCachesOn});
  ASSERT_TRUE(target.simulator.Target().WriteMemory(kRamEnd - 4,
                                                    std::vector<uint8_t>{0xFE, 0xE7, 0xFE, 0xE7}));
  ASSERT_TRUE(target.simulator.Target().WriteCoreRegister(sim::kRegPC, kRamEnd - 4));
  ASSERT_TRUE(nvprobe::Go(target.driver().Link()));
  target.simulator.AddFault(ReportKind::Input, 1, FaultAction::Corrupt);

  EXPECT_EQ(ReadMemory(target.driver(), AG_MEM_READ, kRamBase, 4).result, AG_MEM_READ_FAILED);
  target.simulator.Pump();
  EXPECT_EQ(target.simulator.BoxTexts(),
            std::vector<std::string>{"SWD_ReadARMMem->New_MemOpt_ReadMemData failed.\nAddress "
                                     "0x20000000: New_MemOpt_ReadMemData (0x0006): adapter status "
                                     "254 after 4 data bytes\n"});
  EXPECT_EQ(target.simulator.Lines(), std::vector<std::string>{"Internal DLL Error\n"});
  EXPECT_EQ(target.simulator.SessionClosedMessages(), 1);
  EXPECT_EQ(ReadMemory(target.driver(), AG_MEM_READ, kRamBase, 4).result, AG_MEM_REFUSED);
}

// Chip erase is the flash download's (its own tests); an unknown type touches nothing.
TEST(MemoryTypes, UnknownTypeGives3WithoutAnyExchange) {
  Connected target(SimulatorSetup{2, kCachesOn});
  uint8_t byte = 0;
  AgMemRange range{kRamBase, 0, 0, nullptr};
  // Type 7 and chip erase both return the unknown-type result and send no command.
  EXPECT_EQ(nvprobe::MemoryAccess(target.driver(), 7, &byte, &range, 1), AG_MEM_UNKNOWN_TYPE);
  EXPECT_EQ(nvprobe::MemoryAccess(target.driver(), AG_MEM_ERASE_CHIP, nullptr, &range, 0),
            AG_MEM_UNKNOWN_TYPE);
  EXPECT_TRUE(target.Commands().empty());
}

// Past 0xFFFFFFFF a transfer would wrap onto address 0: every caller gets the refusal.
TEST(MemoryTypes, RangesRunningPastTheAddressSpaceFailWithoutAnyExchange) {
  Connected target(SimulatorSetup{2, kCachesOn});
  for (const uint32_t type : {AG_MEM_READ, AG_MEM_READ_CODE}) {
    // 0xFFFFFFFC + 8 passes 0xFFFFFFFF; the read fails and reports its start address.
    const MemoryResult read = ReadMemory(target.driver(), type, 0xFFFFFFFC, 8);
    EXPECT_EQ(read.result, AG_MEM_READ_FAILED) << type;
    EXPECT_EQ(read.range.result, 0xFFFFFFFCu) << type;
  }
  for (const uint32_t type : {AG_MEM_WRITE, AG_MEM_DOWNLOAD}) {
    // Two bytes at 0xFFFFFFFF would need a byte at address 2^32.
    EXPECT_EQ(WriteMemory(target.driver(), type, 0xFFFFFFFF, {1, 2}).result, AG_MEM_WRITE_FAILED)
        << type;
  }
  EXPECT_TRUE(target.Commands().empty());
  // 0xFFFFFFFC + 4 ends exactly at 2^32, so this read is allowed and reaches the adapter.
  ReadMemory(target.driver(), AG_MEM_READ, 0xFFFFFFFC, 4);
  EXPECT_FALSE(target.Commands().empty()) << "the last word of the address space is no wrap";
}

TEST(WriteBlock, RefusesCountsThatAreNotWholeWordsOrTooLargeWithoutAnyExchange) {
  Connected target(SimulatorSetup{2, kCachesOn});
  Driver& driver = target.driver();
  const std::vector<uint8_t> data(4100, 0x5A);
  // 6 and 1 are not whole words, 4097 and 4100 are larger than 4096; each returns 1 with no
  // command and no box.
  for (const uint32_t count : {6u, 1u, 4097u, 4100u}) {
    EXPECT_EQ(driver.Ports().writeBlock(driver, kRamBase, data.data(), count), 1) << count;
  }
  // A count of 0 succeeds and sends nothing.
  EXPECT_EQ(driver.Ports().writeBlock(driver, kRamBase, data.data(), 0), 0);
  EXPECT_TRUE(target.Commands().empty());
  EXPECT_TRUE(target.simulator.Boxes().empty());

  // 4096 bytes from 0x3F8, crossing several 1,024-byte boundaries, are taken and land in RAM
  // exactly.
  EXPECT_EQ(driver.Ports().writeBlock(driver, kRamBase + 0x3F8, data.data(), 4096), 0);
  std::vector<uint8_t> expected = Canary();
  std::fill(expected.begin() + 0x3F8, expected.begin() + 0x3F8 + 4096, 0x5A);
  EXPECT_EQ(target.simulator.Ram(), expected);
}

TEST(WordOperations, ReachTheTargetsRegisters) {
  Connected target(SimulatorSetup{1, kCachesOn});
  Driver& driver = target.driver();
  constexpr uint32_t kCpuid = 0xE000ED00;
  constexpr uint32_t kDwtComparator0 = 0xE0001020;
  std::array<uint8_t, 4> cpuid{};
  ASSERT_TRUE(target.simulator.Target().ReadMemory(kCpuid, cpuid));
  uint32_t value = 0;
  ASSERT_EQ(driver.Ports().readD32(driver, kCpuid, &value), 0);
  EXPECT_EQ(value, nvprobe::GetU32(cpuid.data()));
  // A nonzero CPUID shows the comparison did not pass on two zero values.
  EXPECT_NE(value, 0u);

  // A DWT comparator is written through writeD32 and read back through the target directly.
  ASSERT_EQ(driver.Ports().writeD32(driver, kDwtComparator0, 0x20000120), 0);
  std::array<uint8_t, 4> comparator{};
  ASSERT_TRUE(target.simulator.Target().ReadMemory(kDwtComparator0, comparator));
  EXPECT_EQ(nvprobe::GetU32(comparator.data()), 0x20000120u);
}

class Download : public ::testing::Test {
 protected:
  static SimulatorSetup Setup(const char* options) {
    SimulatorSetup setup;
    setup.options = options;
    // Marks the debug state as knowing flash ranges; the last test clears it to show that verify
    // and the range skip depend on it.
    setup.debugStateFlags = AG_STATE_FLASH_AWARE;
    return setup;
  }
};

// Verify Code Download on (0x01) with both caches.
constexpr const char* kVerifyOn = "-O71";

TEST_F(Download, VerifyReadsTheTargetBack) {
  Connected target(Setup(kVerifyOn));
  const std::vector<uint8_t> code{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  EXPECT_EQ(WriteMemory(target.driver(), AG_MEM_DOWNLOAD, kRamBase + 0x100, code).result, 0u);
  // Eight downloaded bytes give one two-word write followed by a two-word read for verify.
  EXPECT_EQ(target.Commands(), (std::vector<SentCommand>{CombinedWrite(kRamBase + 0x100, 2),
                                                         CombinedRead(kRamBase + 0x100, 2)}));
  EXPECT_TRUE(target.simulator.Boxes().empty());
}

TEST_F(Download, VerifyCatchesARealDifference) {
  Connected target(Setup(kVerifyOn));
  // The ROM table takes the write and keeps its own contents.
  constexpr uint32_t kRomTable = 0xE00FF000;
  std::array<uint8_t, 4> rom{};
  ASSERT_TRUE(target.simulator.Target().ReadMemory(kRomTable, rom));
  // XOR with 0xFF makes the first byte differ from the ROM's, so the read-back must not match.
  const std::vector<uint8_t> code{static_cast<uint8_t>(rom[0] ^ 0xFF), 0, 0, 0};

  const MemoryResult done = WriteMemory(target.driver(), AG_MEM_DOWNLOAD, kRomTable, code);
  EXPECT_EQ(done.result, AG_MEM_WRITE_FAILED);
  EXPECT_EQ(done.range.result, kRomTable);
  const auto boxes = target.simulator.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  char text[128];
  // The box reports the ROM byte read back as Value and the downloaded byte as Expected.
  std::snprintf(text, sizeof(text),
                "Memory Missmatch!\nAddress: 0x%08X\n  Value = 0x%02X\n  Expected = 0x%02X\n\n",
                kRomTable, rom[0], code[0]);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, kErrorCaption);
  EXPECT_EQ(boxes[0].style, platform::MB_OK | platform::MB_ICONERROR);
}

TEST_F(Download, SkipsTheFlashRangesOfTheAlgorithmTable) {
  // An algorithm said to own 0x20000040-0x2000007F: that part of the download is not written.
  Connected target(Setup("-O70 -FN1 -FF0algo -FS020000040 -FL040"));
  const std::vector<uint8_t> code(0x100, 0x77);
  EXPECT_EQ(WriteMemory(target.driver(), AG_MEM_DOWNLOAD, kRamBase, code).result, 0u);
  std::vector<uint8_t> expected = Canary();
  // 0x100 bytes of 0x77 from kRamBase: bytes 0x40-0x7F keep the canary, the rest are written.
  std::fill(expected.begin(), expected.begin() + 0x40, 0x77);
  std::fill(expected.begin() + 0x80, expected.begin() + 0x100, 0x77);
  EXPECT_EQ(target.simulator.Ram(), expected);
}

TEST_F(Download, WithoutFlashRangesKnownIsAPlainWriteWithoutVerify) {
  SimulatorSetup setup = Setup(kVerifyOn);
  setup.debugStateFlags = 0;
  Connected target(setup);
  EXPECT_EQ(WriteMemory(target.driver(), AG_MEM_DOWNLOAD, kRamBase, {1, 2, 3, 4}).result, 0u);
  // No verify read follows: only the one-word write.
  EXPECT_EQ(target.Commands(), (std::vector<SentCommand>{CombinedWrite(kRamBase, 1)}));
}

}  // namespace
}  // namespace nvkit::e2e
