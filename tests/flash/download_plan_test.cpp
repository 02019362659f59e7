// The pure rules of the flash download: which algorithm, which sector, which page, the CRC, and
// what smart re-flash leaves out.
#include "flash/download_plan.h"

#include <gtest/gtest.h>

#include <numeric>

namespace nvkit::nvprobe {
namespace {

// Copies the given sectors to the front of the table; later entries keep FlashSector's default
// value, and the device size defaults to 0x10000.
FlashDevice DeviceWith(std::initializer_list<FlashSector> sectors, uint32_t size = 0x10000) {
  FlashDevice device;
  device.deviceSize = size;
  std::size_t i = 0;
  for (const FlashSector& sector : sectors) device.sectors[i++] = sector;
  return device;
}

struct SectorCase {
  uint32_t address;
  SectorSpan expected;
};

TEST(SectorAt, FindsTheSectorInEachRegion) {
  // Region one has 0x400-byte sectors from offset 0; region two has 0x1000-byte sectors from
  // offset 0x2000.
  const FlashDevice device = DeviceWith({{0x400, 0}, {0x1000, 0x2000}});
  constexpr uint32_t kStart = 0x08000000;
  for (const SectorCase& c :
       {SectorCase{kStart, {kStart, 0x400}}, SectorCase{kStart + 0x7FF, {kStart + 0x400, 0x400}},
        SectorCase{kStart + 0x1FFF, {kStart + 0x1C00, 0x400}},
        SectorCase{kStart + 0x2000, {kStart + 0x2000, 0x1000}},
        SectorCase{kStart + 0xF123, {kStart + 0xF000, 0x1000}}}) {
    // The 2 is the region count: 0xF123 is 0xD123 past region two's start, which rounds down to
    // 0xD000 and gives the 0x1000-byte sector at 0xF000; 0x1FFF falls in region one's last
    // 0x400-byte sector, at 0x1C00.
    const SectorSpan sector = SectorAt(device, 2, kStart, c.address);
    EXPECT_EQ(sector.address, c.expected.address) << std::hex << c.address;
    EXPECT_EQ(sector.size, c.expected.size) << std::hex << c.address;
  }
}

struct SectorListCase {
  std::vector<FlashSector> sectors;
  uint32_t regions;
  const char* failure;
};

TEST(CheckSectorList, AcceptsConsistentListsAndNamesTheFirstBadEntry) {
  // Each failure names the first bad entry by its index and reports zero regions; the consistent
  // two-entry list reports two regions.
  const SectorListCase cases[] = {
      {{{0x400, 0}, {0x1000, 0x2000}}, 2, ""},
      {{{0x400, 0}, {0x400, 0x300}}, 0, "Sector (1): Not Consistent"},
      {{{0x400, 0}, {0x1000, 0x600}}, 0, "Sector (1): Not Consistent"},
      {{{0, 0}}, 0, "Sector (0): Zero Size"},
      {{{0x400, 0x400}}, 0, "Sector (0): Address not Zero"},
      {{{0x400, 0}, {0x1000, 0xF800}}, 0, "Sector (1): Out of Range"},
      {{}, 0, "Missing Flash Sectors Description."},
  };
  for (const SectorListCase& c : cases) {
    // A fresh device for each case, so no entry from an earlier case is left behind.
    FlashDevice device = DeviceWith({});
    std::copy(c.sectors.begin(), c.sectors.end(), device.sectors.begin());
    const SectorListCheck check = CheckSectorList(device);
    EXPECT_EQ(check.failure, c.failure);
    EXPECT_EQ(check.regions, c.regions) << c.failure;
  }
}

TEST(CheckSectorList, ListWithoutEndMarkerIsMissing) {
  FlashDevice device = DeviceWith({}, 0x100000);
  // Every slot holds a valid-looking sector, which leaves no end marker, so the list counts as
  // missing.
  for (std::size_t i = 0; i < kMaxSectorRegions; ++i) {
    device.sectors[i] = FlashSector{0x100, static_cast<uint32_t>(i * 0x100)};
  }
  EXPECT_EQ(CheckSectorList(device).failure, "Missing Flash Sectors Description.");
}

struct ProgrammedPage {
  uint32_t address;
  uint32_t fillEnd;
  std::vector<uint8_t> bytes;
};

class PageAssemblerTest : public ::testing::Test {
 protected:
  // Pages of 0x200 bytes, as the tests below show, with 0xFF left in every byte that no data
  // covers.
  void SetUp() override { pages_.Reset(0x1000, 0x200, 0xFF); }
  bool Put(uint32_t address, uint32_t count, uint8_t first) {
    std::vector<uint8_t> data(count);
    // Data bytes count up from first and wrap at 256, so a test can tell which offset each byte
    // came from.
    std::iota(data.begin(), data.end(), first);
    return pages_.Put(address, data.data(), count, Record());
  }
  PageAssembler::Program Record() {
    // The buffer is copied at programming time, so later reuse of the assembler's buffer does not
    // change what was recorded; returning true reports success.
    return [this](uint32_t address, uint32_t fillEnd) {
      programmed_.push_back(ProgrammedPage{address, fillEnd, pages_.Buffer()});
      return true;
    };
  }

  PageAssembler pages_;
  std::vector<ProgrammedPage> programmed_;
};

TEST_F(PageAssemblerTest, RangeFillingThePageEndProgramsItAtOnceWithErasedHead) {
  // 0x100 bytes from 0x1100 end at 0x1200, the end of the page, so the page is programmed within
  // this Put.
  ASSERT_TRUE(Put(0x1100, 0x100, 0));
  ASSERT_EQ(programmed_.size(), 1u);
  EXPECT_EQ(programmed_[0].address, 0x1000u);
  EXPECT_EQ(programmed_[0].fillEnd, 0x200u);
  EXPECT_EQ(programmed_[0].bytes[0xFF], 0xFF);
  EXPECT_EQ(programmed_[0].bytes[0x100], 0x00);
  EXPECT_EQ(programmed_[0].bytes[0x1FF], 0xFF);  // iota wrapped: 0xFF is data here
  EXPECT_FALSE(pages_.Pending());
}

TEST_F(PageAssemblerTest, GapsInsideOnePageKeepTheErasedValueAndProgramOnce) {
  // Neither piece reaches the end of the page, so nothing is programmed until Flush.
  ASSERT_TRUE(Put(0x1010, 0x10, 0x10));
  ASSERT_TRUE(Put(0x1080, 0x08, 0x80));
  EXPECT_TRUE(programmed_.empty());
  ASSERT_TRUE(pages_.Flush(Record()));
  ASSERT_EQ(programmed_.size(), 1u);
  const ProgrammedPage& page = programmed_[0];
  // fillEnd is the end of the highest data in the page: 0x80 + 0x08.
  EXPECT_EQ(page.fillEnd, 0x88u);
  for (uint32_t i = 0; i < 0x200; ++i) {
    const bool data = (i >= 0x10 && i < 0x20) || (i >= 0x80 && i < 0x88);
    EXPECT_EQ(page.bytes[i], data ? static_cast<uint8_t>(i) : 0xFF) << std::hex << i;
  }
}

TEST_F(PageAssemblerTest, DataLeavingThePageProgramsThePendingOneFirst) {
  ASSERT_TRUE(Put(0x1000, 0x10, 0));
  // 0x1600 is in another page, so the pending page is programmed first, up to 0x10.
  ASSERT_TRUE(Put(0x1600, 0x10, 0));
  ASSERT_EQ(programmed_.size(), 1u);
  EXPECT_EQ(programmed_[0].address, 0x1000u);
  EXPECT_EQ(programmed_[0].fillEnd, 0x10u);
  ASSERT_TRUE(pages_.Flush(Record()));
  EXPECT_EQ(programmed_.back().address, 0x1600u);
}

TEST_F(PageAssemblerTest, LaterDataLowerInThePageKeepsTheEarlierData) {
  ASSERT_TRUE(Put(0x1100, 0x10, 0x40));
  ASSERT_TRUE(Put(0x1000, 0x10, 0x20));
  ASSERT_TRUE(pages_.Flush(Record()));
  ASSERT_EQ(programmed_.size(), 1u);
  // fillEnd stays at 0x110 from the earlier, higher data, although the later Put ends at 0x10.
  EXPECT_EQ(programmed_[0].fillEnd, 0x110u);
  EXPECT_EQ(programmed_[0].bytes[0x100], 0x40);
  EXPECT_EQ(programmed_[0].bytes[0x000], 0x20);
}

TEST_F(PageAssemblerTest, FailedProgramIsReported) {
  std::vector<uint8_t> data(0x200, 0);
  // 0x200 bytes fill the page, so the program callback runs, and its false makes Put fail.
  EXPECT_FALSE(pages_.Put(0x1000, data.data(), 0x200, [](uint32_t, uint32_t) { return false; }));
}

DriverOptions TableOf(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  DriverOptions options;
  // Entries are appended in order, and algoCount counts them.
  for (const auto& [start, size] : ranges) {
    options.algorithms[options.algoCount].start = start;
    options.algorithms[options.algoCount].size = size;
    ++options.algoCount;
  }
  return options;
}

TEST(FindAlgorithmFor, HitNextStartAndOverlap) {
  // The ranges are [0, 0x8000), [0x10000, 0x11000) and [0x10800, 0x11800); -1 means no algorithm
  // is current.
  const DriverOptions table = TableOf({{0x0, 0x8000}, {0x10000, 0x1000}, {0x10800, 0x1000}});
  EXPECT_EQ(FindAlgorithmFor(table, -1, 0x7FFF).result, 0);
  const AlgorithmLookup gap = FindAlgorithmFor(table, -1, 0x8000);
  // 0x8000 falls in the gap before the second range, so the start of that range, 0x10000, is
  // reported as the next start.
  EXPECT_EQ(gap.result, kNoAlgorithmBelowNext);
  EXPECT_EQ(gap.nextStart, 0x10000u);
  EXPECT_EQ(FindAlgorithmFor(table, -1, 0x20000).result, kNoAlgorithm);
  // 0x10900 lies in both the second and the third range.
  EXPECT_EQ(FindAlgorithmFor(table, -1, 0x10900).result, kOverlappingAlgorithms);
  EXPECT_EQ(FindAlgorithmFor(table, 1, 0x10900).result, 1);  // the current one covers it
}

TEST(Crc32MsbFirst, MatchesTheCheckValue) {
  const std::string text = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // The nine ASCII digits are the usual CRC check input.
  EXPECT_EQ(Crc32MsbFirst(kCrcInitial, {bytes, text.size()}), 0x0376E6E7u);
}

TEST(SmartReflash, ExpectedContentAndRangesWithoutSkippedSectors) {
  std::vector<uint8_t> data(0x600, 0x11);
  const std::vector<DownloadRange> ranges{{0x300, 0x600, data.data()}};
  // The range from 0x300 to 0x900 is clipped to the sector from 0 to 0x400; bytes the range does
  // not cover hold 0xFF.
  const std::vector<uint8_t> expected = ExpectedContent(ranges, {0x0, 0x400}, 0xFF);
  EXPECT_EQ(expected[0x2FF], 0xFF);
  EXPECT_EQ(expected[0x300], 0x11);

  const std::vector<SectorSpan> skipped{{0x400, 0x400}};
  // Cutting out 0x400 to 0x800 leaves 0x300 to 0x400 and 0x800 to 0x900; the second part's data
  // pointer is advanced by 0x800 - 0x300 = 0x500.
  const std::vector<DownloadRange> kept = WithoutSpans(ranges, skipped);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].start, 0x300u);
  EXPECT_EQ(kept[0].length, 0x100u);
  EXPECT_EQ(kept[1].start, 0x800u);
  EXPECT_EQ(kept[1].length, 0x100u);
  EXPECT_EQ(kept[1].data, data.data() + 0x500);
}

}  // namespace
}  // namespace nvkit::nvprobe
