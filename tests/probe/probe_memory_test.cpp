// Memory transfers in both block modes: data, report counts, alignment, bus faults.
#include <gtest/gtest.h>

#include <numeric>

#include "connected_probe.h"

namespace nvkit::sim::testing {
namespace {

// Matches the size of the canary, so Ram() covers all of the target's RAM.
constexpr uint32_t kRamSize = 16 * 1024;
// An address where transfers fail with a bus fault.
constexpr uint32_t kUnmapped = 0x60000000;

// RAM filled with a canary pattern; every write test compares all of RAM afterwards.
class ProbeMemory : public ConnectedProbe, public ::testing::WithParamInterface<BlockMode> {
 protected:
  void SetUp() override {
    ConnectedProbe::SetUp();
    canary_.resize(kRamSize);
    // Byte i is 0xA5 XOR (i*7), cut to 8 bits. For example, byte 1 is 0xA2 and byte 2 is 0xAB.
    for (size_t i = 0; i < canary_.size(); ++i) canary_[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    ASSERT_TRUE(Target().WriteMemory(kRamBase, canary_));
  }

  // Reads RAM through the simulated target directly, not through the probe, so a wrong probe
  // transfer cannot hide itself.
  std::vector<uint8_t> Ram() {
    std::vector<uint8_t> ram(kRamSize);
    EXPECT_TRUE(Target().ReadMemory(kRamBase, ram));
    return ram;
  }

  // Consecutive byte values starting at seed and wrapping past 0xFF.
  static std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
  }

  // Reference contents of RAM that each test compares against or restores.
  std::vector<uint8_t> canary_;
};

TEST_P(ProbeMemory, WritesExactlyTheGivenWordsAndReadsThemBack) {
  // The sizes sit around report boundaries: 56 and 60, 64, 120 and 124, and 900, 1020 and 1024.
  const size_t sizes[] = {4, 8, 56, 60, 64, 120, 124, 900, 1020, 1024};
  for (size_t size : sizes) {
    const uint32_t offset = 0x400;
    // Using the size as the seed makes each size write bytes that differ from the previous size's.
    const std::vector<uint8_t> data = Pattern(size, static_cast<uint8_t>(size));
    ASSERT_TRUE(Client().WriteMemory(GetParam(), kRamBase + offset, data)) << size;
    // Only offset to offset + size may change. A byte written before or after that range shows up
    // as a mismatch with the canary.
    std::vector<uint8_t> expected = canary_;
    std::copy(data.begin(), data.end(), expected.begin() + offset);
    ASSERT_EQ(Ram(), expected) << size << " bytes";
    std::vector<uint8_t> back(size);
    ASSERT_TRUE(Client().ReadMemory(GetParam(), kRamBase + offset, back)) << size;
    EXPECT_EQ(back, data) << size << " bytes";
    // Restores the canary so the next size starts from the same RAM.
    ASSERT_TRUE(Target().WriteMemory(kRamBase, canary_));
  }
}

TEST_P(ProbeMemory, ReadsAnyByteCount) {
  // Reads need not be whole words. Counts such as 1, 3, 899 and 901 must return exactly the bytes
  // asked for.
  for (size_t size : {1, 3, 5, 63, 64, 65, 128, 899, 900, 901, 1024}) {
    std::vector<uint8_t> back(size);
    ASSERT_TRUE(Client().ReadMemory(GetParam(), kRamBase + 0x100, back)) << size;
    EXPECT_TRUE(std::equal(back.begin(), back.end(), canary_.begin() + 0x100)) << size;
  }
}

TEST_P(ProbeMemory, UnalignedAddressesAreServedFromTheWordBelow) {
  std::vector<uint8_t> back(6);
  // Asks for 6 bytes at 0x202 and receives the bytes from 0x200, because the address is rounded
  // down to its word.
  ASSERT_TRUE(Client().ReadMemory(GetParam(), kRamBase + 0x202, back));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), canary_.begin() + 0x200));
}

TEST_P(ProbeMemory, BusFaultsFailTheTransferAndLeaveFlashAlone) {
  std::vector<uint8_t> buffer(16);
  // Reads and writes at the unmapped address must fail, not return made-up success.
  EXPECT_FALSE(Client().ReadMemory(GetParam(), kUnmapped, buffer));
  EXPECT_FALSE(Client().WriteMemory(GetParam(), kUnmapped, buffer));
  std::vector<uint8_t> flashBefore(64), flashAfter(64);
  ASSERT_TRUE(Target().ReadMemory(0, flashBefore));
  // A write to flash through a memory transfer must fail and leave flash unchanged.
  EXPECT_FALSE(Client().WriteMemory(GetParam(), 0, Pattern(64, 1)));
  ASSERT_TRUE(Target().ReadMemory(0, flashAfter));
  EXPECT_EQ(flashAfter, flashBefore);
  // None of the failed transfers may touch RAM either.
  EXPECT_EQ(Ram(), canary_);
  // The probe is still in step: a transfer right after works.
  std::vector<uint8_t> back(8);
  EXPECT_TRUE(Client().ReadMemory(GetParam(), kRamBase, back));
}

INSTANTIATE_TEST_SUITE_P(BothModes, ProbeMemory,
                         ::testing::Values(BlockMode::kThreeStep, BlockMode::kCombined),
                         BlockModeName);

// How many reports cross the bus for one transfer, as the host cuts it.
struct ReportCountCase {
  // Case name, also used as the test name suffix.
  const char* name;
  BlockMode mode;
  bool write;
  size_t bytes;
  // Reports the host sends to the probe.
  uint64_t outputReports;
  // Reports the host receives from the probe.
  uint64_t inputReports;
};

void PrintTo(const ReportCountCase& c, std::ostream* out) {
  *out << c.name;
}

class ProbeReportCounts : public ConnectedProbe,
                          public ::testing::WithParamInterface<ReportCountCase> {};

TEST_P(ProbeReportCounts, TransferUsesTheExpectedReports) {
  const ReportCountCase& c = GetParam();
  std::vector<uint8_t> data(c.bytes);
  std::iota(data.begin(), data.end(), uint8_t{0x40});
  // The counters keep growing across exchanges, so only the difference over this one transfer is
  // compared.
  const uint64_t sentBefore = Client().ReportsSent();
  const uint64_t receivedBefore = Client().ReportsReceived();
  if (c.write) {
    ASSERT_TRUE(Client().WriteMemory(c.mode, kRamBase, data));
  } else {
    // For reads, the data is placed through the target first, so the probe has known bytes to
    // return.
    ASSERT_TRUE(Target().WriteMemory(kRamBase, data));
    std::vector<uint8_t> back(c.bytes);
    ASSERT_TRUE(Client().ReadMemory(c.mode, kRamBase, back));
    EXPECT_EQ(back, data);
  }
  EXPECT_EQ(Client().ReportsSent() - sentBefore, c.outputReports);
  EXPECT_EQ(Client().ReportsReceived() - receivedBefore, c.inputReports);
  // Continuation reports were taken as data, not as commands that would have been answered.
  EXPECT_TRUE(Client().NoStrayReply());
  // Checks RAM through the target in both directions, so a read that corrupted memory would also
  // show.
  std::vector<uint8_t> written(c.bytes);
  ASSERT_TRUE(Target().ReadMemory(kRamBase, written));
  EXPECT_EQ(written, data);
}

// Combined writes: 56 bytes fit in the first report. 57 and 120 need one 64-byte continuation, and
// 1024 is 56 + 968, which needs 16 continuations, 17 reports in all. Three-step writes: 60 bytes
// fit in one data report and 64 need two. Three-step reads: 64 bytes fit in one data reply and 65
// need two. Combined reads of 901 bytes are sent as two requests, 900 bytes in 15 reports and 1
// byte in 1 report.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ProbeReportCounts,
    ::testing::Values(
        // Combined writes: a 56-byte header, then 64-byte continuations, one reply.
        ReportCountCase{"CombinedWrite56", BlockMode::kCombined, true, 56, 1, 1},
        ReportCountCase{"CombinedWrite57", BlockMode::kCombined, true, 57, 2, 1},
        ReportCountCase{"CombinedWrite120", BlockMode::kCombined, true, 120, 2, 1},
        ReportCountCase{"CombinedWrite1024", BlockMode::kCombined, true, 1024, 17, 1},
        // Three-step: start, data reports, end; a reply to each.
        ReportCountCase{"ThreeStepWrite60", BlockMode::kThreeStep, true, 60, 3, 3},
        ReportCountCase{"ThreeStepWrite64", BlockMode::kThreeStep, true, 64, 4, 4},
        ReportCountCase{"ThreeStepRead64", BlockMode::kThreeStep, false, 64, 3, 3},
        ReportCountCase{"ThreeStepRead65", BlockMode::kThreeStep, false, 65, 4, 4},
        // Combined reads: 900 data bytes and the status byte come as 15 input reports.
        ReportCountCase{"CombinedRead900", BlockMode::kCombined, false, 900, 1, 15},
        ReportCountCase{"CombinedRead901", BlockMode::kCombined, false, 901, 2, 16}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(ConnectedProbe, ThreeStepDataReportsCarryTheirWordCount) {
  // 65 bytes: the second data report asks for one word and its reply holds just that word.
  std::vector<uint8_t> ram(128);
  std::iota(ram.begin(), ram.end(), uint8_t{1});
  ASSERT_TRUE(Target().WriteMemory(kRamBase, ram));
  // Start phase at 0x20000000, then two data phases that ask for 16 words and then 1 word.
  ASSERT_TRUE(Client().Exchange(code::kMemoryRead, std::array<uint8_t, 5>{0, 0, 0, 0, 0x20}));
  ASSERT_TRUE(Client().Send(code::kMemoryRead, std::array<uint8_t, 2>{1, 16}));
  auto first = Client().Receive(64);
  ASSERT_TRUE(Client().Send(code::kMemoryRead, std::array<uint8_t, 2>{1, 1}));
  auto second = Client().Receive(64);
  ASSERT_TRUE(first && second);
  // The first reply holds RAM bytes 0 to 63, all 16 words it asked for.
  EXPECT_TRUE(std::equal(first->begin(), first->end(), ram.begin()));
  EXPECT_TRUE(std::equal(second->begin(), second->begin() + 4, ram.begin() + 64));
  // The second reply holds only the one word it asked for, and everything after it is zero.
  EXPECT_TRUE(std::all_of(second->begin() + 4, second->end(), [](uint8_t b) { return b == 0; }));
  // The end phase succeeds, because the start came before the data phases.
  EXPECT_TRUE(Client().Exchange(code::kMemoryRead, std::array<uint8_t, 1>{2}));
}

TEST_F(ConnectedProbe, ThreeStepPhasesOutOfOrderFailAtTheEnd) {
  // Data without a start: zeros back, and the end phase reports the failure.
  ASSERT_TRUE(Client().Send(code::kMemoryRead, std::array<uint8_t, 2>{1, 16}));
  // The reply content is not checked here. Only that a reply comes back matters.
  ASSERT_TRUE(Client().Receive(64));
  EXPECT_EQ(Client().StatusByte(code::kMemoryRead, std::array<uint8_t, 1>{2}), 0);
  // A write data phase without a start gets status 0 at once, and its end phase fails too.
  EXPECT_EQ(Client().StatusByte(code::kMemoryWrite, std::array<uint8_t, 6>{1, 1, 9, 9, 9, 9}), 0);
  EXPECT_EQ(Client().StatusByte(code::kMemoryWrite, std::array<uint8_t, 1>{2}), 0);
}

TEST_F(ConnectedProbe, CombinedReadReplyEndsWithTheStatusByteAfterTheData) {
  // 10 bytes: 3 words with 2 pad bytes; the reply is 10 data bytes and the status.
  std::vector<uint8_t> ram(12);
  std::iota(ram.begin(), ram.end(), uint8_t{0x30});
  ASSERT_TRUE(Target().WriteMemory(kRamBase, ram));
  // Phase 3 (combined), the address, then 3 words and 2 pad bytes, so 12 - 2 = 10 data bytes come
  // back.
  ASSERT_TRUE(Client().Send(code::kMemoryRead, std::array<uint8_t, 7>{3, 0, 0, 0, 0x20, 3, 2}));
  auto reply = Client().Receive(64);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(std::equal(ram.begin(), ram.begin() + 10, reply->begin()));
  // The status byte follows straight after the 10 data bytes, at index 10.
  EXPECT_EQ((*reply)[10], 1);
  EXPECT_TRUE(std::all_of(reply->begin() + 11, reply->end(), [](uint8_t b) { return b == 0; }));
}

// With firmwareMajor set to 1, combined requests (phase 3) are refused for both reads and writes,
// while three-step transfers still work.
TEST_F(ConnectedProbe, FirmwareBeforeMajorVersion2KnowsOnlyThreeStepTransfers) {
  ProbeSetup setup;
  setup.probe.firmwareMajor = 1;
  Start(setup);
  const std::array<uint8_t, 7> combinedRead{3, 0, 0, 0, 0x20, 1, 0};
  const std::array<uint8_t, 10> combinedWrite{3, 0, 0, 0, 0x20, 1, 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(Client().StatusByte(code::kMemoryRead, combinedRead), 0);
  EXPECT_EQ(Client().StatusByte(code::kMemoryWrite, combinedWrite), 0);
  std::vector<uint8_t> data(8, 0x42), back(8);
  EXPECT_TRUE(Client().WriteMemory(BlockMode::kThreeStep, kRamBase, data));
  EXPECT_TRUE(Client().ReadMemory(BlockMode::kThreeStep, kRamBase, back));
  EXPECT_EQ(back, data);
}

}  // namespace
}  // namespace nvkit::sim::testing
