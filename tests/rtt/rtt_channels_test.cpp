// The RTT control block and channels against a RAM image laid out as firmware lays it out: found
// by scan or address, ring buffers read across their end, the read offset handed back, input put
// into a down channel, and blocks that are not (yet) valid left alone.
#include "rtt/rtt_channels.h"

#include <gtest/gtest.h>

#include "rtt/control_block_locator.h"
#include "rtt/poll_schedule.h"
#include "rtt/rtt_poller.h"
#include "semihosting/target_ram.h"

namespace nvkit::host::rtt {
namespace {

constexpr uint32_t kBlock = TargetRam::kBase + 0x800;
constexpr uint32_t kUpBuffer = TargetRam::kBase + 0x400;  // room for 1 KiB
constexpr uint32_t kDownBuffer = TargetRam::kBase + 0x100;
constexpr uint32_t kUpSize = 16;
constexpr uint32_t kDownSize = 8;

// A block with one up (16 bytes unless told) and one down (8 bytes) buffer, as a target writes
// it; with two up buffers, the second is the one at kDownBuffer.
class RttRam : public ::testing::Test {
 protected:
  void SetUp() override { WriteBlock(); }
  void WriteBlock(uint32_t upCount = 1, uint32_t upSize = kUpSize) {
    ram.Write(kBlock, std::span(reinterpret_cast<const uint8_t*>(kControlBlockId.data()), 16));
    ram.PutWord(kBlock + 16, upCount);
    ram.PutWord(kBlock + 20, 1);
    PutDescriptor(UpAt(), kUpBuffer, upSize, 2);
    PutDescriptor(UpAt() + kDescriptorLength, kDownBuffer, kDownSize, 0);
  }
  void PutDescriptor(uint32_t at, uint32_t buffer, uint32_t size, uint32_t flags) {
    for (uint32_t word : {0u, buffer, size, 0u, 0u, flags}) {
      ram.PutWord(at, word);
      at += 4;
    }
  }
  static uint32_t UpAt() { return kBlock + kHeaderLength; }
  // The target's side of a write into the up buffer whose descriptor is at `at`: bytes into the
  // ring, then the write offset.
  void TargetWrites(std::string_view text, uint32_t at = UpAt()) {
    const uint32_t buffer = ram.Word(at + 4);
    const uint32_t size = ram.Word(at + 8);
    uint32_t write = ram.Word(at + kWriteOffsetAt);
    for (char c : text) {
      ram.Write(buffer + write, std::span(reinterpret_cast<const uint8_t*>(&c), 1));
      write = (write + 1) % size;
    }
    ram.PutWord(at + kWriteOffsetAt, write);
  }
  // Channel 0's new bytes, or nothing on a failure.
  static std::optional<std::string> UpZero(RttChannels& channels) {
    auto bytes = channels.ReadUp();
    if (!bytes) return std::nullopt;
    return bytes->at(0);
  }

  TargetRam ram{4096};
};

TEST_F(RttRam, ScanFindsTheBlockAndItsChannelsAreRead) {
  const auto found = ScanForControlBlock(ram, ScanRange{TargetRam::kBase, 0x10000});
  ASSERT_EQ(found, kBlock) << "the scan stops at the end of RAM and still finds it";
  const auto block = RttChannels::ReadControlBlock(ram, *found);
  ASSERT_TRUE(block);
  ASSERT_EQ(block->up.size(), 1u);
  ASSERT_EQ(block->down.size(), 1u);
  EXPECT_EQ(block->up[0].Mode(), BufferMode::kBlock);
  RttChannels channels(ram, *block);
  EXPECT_TRUE(channels.Blocking(0));
  EXPECT_EQ(UpZero(channels), "");
  TargetWrites("hello ");
  EXPECT_EQ(UpZero(channels), "hello ");
  EXPECT_EQ(ram.Word(UpAt() + kReadOffsetAt), 6u) << "the read offset is handed back";
  // Across the end of the ring: 6 + 12 wraps at 16.
  TargetWrites("world, again");
  EXPECT_EQ(UpZero(channels), "world, again");
  EXPECT_EQ(ram.Word(UpAt() + kReadOffsetAt), 2u);
}

// Each access is an adapter exchange: a look reads the offsets once, the bytes in one read unless
// they run across the end of a ring mostly left out, and writes the read offset once.
TEST_F(RttRam, EveryWrapIsReadWholeAndInFewAccesses) {
  constexpr uint32_t kRing = 1024;
  struct Case {
    const char* what;
    uint32_t readOffset;
    uint32_t count;
    int reads;
  } cases[] = {
      {"inside the ring", 100, 200, 2},
      {"up to the end exactly", 924, 100, 2},
      {"across the end, most of the ring left out", 1000, 100, 3},
      {"across the end, the ring full", 1000, kRing - 1, 2},
      {"the ring full from its start", 0, kRing - 1, 2},
  };
  for (const Case& c : cases) {
    WriteBlock(1, kRing);
    ram.PutWord(UpAt() + kWriteOffsetAt, c.readOffset);
    ram.PutWord(UpAt() + kReadOffsetAt, c.readOffset);
    RttChannels channels(ram, *RttChannels::ReadControlBlock(ram, kBlock));
    std::string text;
    for (uint32_t i = 0; i < c.count; ++i) text += static_cast<char>('a' + i % 26);
    TargetWrites(text);
    const int reads = ram.reads;
    const int writes = ram.writes;
    EXPECT_EQ(UpZero(channels), text) << c.what;
    EXPECT_EQ(ram.reads - reads, c.reads) << c.what;
    EXPECT_EQ(ram.writes - writes, 1) << c.what;
    EXPECT_EQ(ram.Word(UpAt() + kReadOffsetAt), (c.readOffset + c.count) % kRing) << c.what;
  }
}

TEST_F(RttRam, EveryUpChannelsOffsetsComeInOneRead) {
  WriteBlock(2);
  RttChannels channels(ram, *RttChannels::ReadControlBlock(ram, kBlock));
  const uint32_t second = UpAt() + kDescriptorLength;
  TargetWrites("zero");
  TargetWrites("one", second);
  const int reads = ram.reads;
  const int writes = ram.writes;
  EXPECT_EQ(channels.ReadUp(), (std::vector<std::string>{"zero", "one"}));
  EXPECT_EQ(ram.reads - reads, 3) << "the offsets, then each channel's bytes";
  EXPECT_EQ(ram.writes - writes, 2) << "each channel's read offset";
  EXPECT_EQ(ram.Word(second + kReadOffsetAt), 3u);
  TargetWrites("again", second);
  EXPECT_EQ(channels.ReadUp(), (std::vector<std::string>{"", "again"}));
}

TEST_F(RttRam, InputGoesIntoTheDownChannelAsFarAsThereIsRoom) {
  RttChannels channels(ram, *RttChannels::ReadControlBlock(ram, kBlock));
  const uint32_t down = UpAt() + kDescriptorLength;
  EXPECT_EQ(channels.WriteDown(0, "abcdefghij"), 7u) << "one slot stays free in a ring";
  EXPECT_EQ(ram.Bytes(kDownBuffer, 7), "abcdefg");
  EXPECT_EQ(ram.Word(down + kWriteOffsetAt), 7u);
  ram.PutWord(down + kReadOffsetAt, 5);  // the target took five
  EXPECT_EQ(channels.WriteDown(0, "hij"), 3u);
  EXPECT_EQ(ram.Bytes(kDownBuffer, 2), "ij") << "wrapped";
  EXPECT_EQ(ram.Word(down + kWriteOffsetAt), 2u);
}

TEST_F(RttRam, WhatIsNoBlockIsNotTakenForOne) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"ID not written yet", [this] { ram.PutWord(kBlock, 0); }},
      {"absurd buffer count", [this] { ram.PutWord(kBlock + 16, 1000); }},
      {"another ID", [this] { ram.PutWord(kBlock + 8, 0x58585858); }},
  };
  for (const Case& c : cases) {
    WriteBlock();
    c.spoil();
    EXPECT_FALSE(RttChannels::ReadControlBlock(ram, kBlock)) << c.what;
  }
  WriteBlock();
  RttChannels channels(ram, *RttChannels::ReadControlBlock(ram, kBlock));
  ram.PutWord(UpAt() + kWriteOffsetAt, kUpSize + 3);  // offsets out of range: refused
  EXPECT_FALSE(UpZero(channels));
  ram.PutWord(kBlock, 0);
  EXPECT_FALSE(ScanForControlBlock(ram, ScanRange{TargetRam::kBase, 4096}));
}

TEST_F(RttRam, PollerWaitsForTheBlockThenStreamsAndDrainsAtStop) {
  ram.PutWord(kBlock, 0);  // the program has not set RTT up yet
  std::string received;
  PollerSettings settings;
  settings.blockAddress = kBlock;
  RttPoller poller(
      ram, settings, [&](std::size_t, std::string_view bytes) { received.append(bytes); },
      [](const std::string&) { FAIL(); });
  EXPECT_FALSE(poller.PollOnce());
  EXPECT_FALSE(poller.BlockAddress());
  WriteBlock();
  TargetWrites("line\n");
  EXPECT_TRUE(poller.PollOnce());
  EXPECT_EQ(received, "line\n");
  EXPECT_EQ(poller.BlockAddress(), kBlock);
  poller.Send("in");
  TargetWrites("last");
  poller.Stop();
  poller.Run();  // stopped already: one last look drains the buffer
  EXPECT_EQ(received, "line\nlast");
  EXPECT_EQ(ram.Bytes(kDownBuffer, 2), "in");
}

TEST(PollSchedule, BurstsBackToBackIdleBacksOffToTheIdleRate) {
  PollSchedule schedule(std::chrono::milliseconds(50));
  EXPECT_EQ(schedule.Next(true).count(), 0);
  EXPECT_EQ(schedule.Next(false).count(), 1);
  EXPECT_EQ(schedule.Next(false).count(), 2);
  for (int i = 0; i < 10; ++i) schedule.Next(false);
  EXPECT_EQ(schedule.Next(false).count(), 50);
  EXPECT_EQ(schedule.Next(true).count(), 0);
}

}  // namespace
}  // namespace nvkit::host::rtt
