// Flash download of NVPROBE51 against the simulated adapter and chip: erase, program and verify
// as the options word chooses, the progress and result lines, the SDCC-built program running
// from what was programmed, and every failure (erase refused or lost, program and read-back
// faults, a real difference in flash) reported as such and never as a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "driver51_on_simulator.h"
#include "flash/flash_download51.h"
#include "frame/reset_error_dialog51.h"
#include "image/image.h"
#include "platform/message_box.h"
#include "run/run_entry51.h"
#include "settings/options_word51.h"

namespace nvkit::nvprobe51::testing {
namespace {

using Core = sim::mcs51::Mcs51Core;
// ChipFlash() and ExpectedFlash() both cover exactly this many bytes from code address 0, so every
// flash comparison takes in the whole 0x4000 bytes.
constexpr uint32_t kFlashSize = 0x4000;
// This value differs from the erased value 0xFF, so a chip filled with it shows at once whether an
// erase really happened.
constexpr uint8_t kCanary = 0x5A;
// This is the data-space prefix of the driver's 32-bit addresses: data offset 0x08 is reached as
// 0xF0000008.
constexpr uint32_t kDataSpace = 0xF0000000;
// This is the code-space prefix: the breakpoint at Finished() is 0xFF000062, and code byte 0x0123
// is read as 0xFF000123.
constexpr uint32_t kCodeSpace = 0xFF000000;
// flash_sum.ihx: Finished() at 0x0062, the checksum (16 bits) at data 0x08.
constexpr uint32_t kFinished = 0x0062;
// It is compared with the two bytes at data 0x08 taken little-endian, so the low byte comes first.
constexpr uint16_t kExpectedChecksum = 0x7C00;

// Tests count this exact line to tell whether the driver claimed a successful erase.
const char* kEraseDone = "Flash Erase Done.\n";

// Bytes with a pattern that differs from the canary and the erased value.
std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed) {
  // Each byte is (n * 13 + seed) modulo 256; for seed 4 the bytes are 4, 17, 30, and so on.
  std::vector<uint8_t> bytes(length);
  for (uint32_t n = 0; n < length; ++n) bytes[n] = static_cast<uint8_t>(n * 13 + seed);
  return bytes;
}

// Derived fixtures pass a Sim51Setup to the constructor to change how the simulated chip behaves.
// SetUp connects before each test body. pieces_ owns the bytes that the download ranges point
// into.
class Flash51 : public ::testing::Test {
 protected:
  explicit Flash51(const Sim51Setup& setup = {}) : sim_(setup) {}
  // Every test here starts from a connected session, so Prepare() and Download() need no connect
  // step of their own.
  void SetUp() override { ASSERT_EQ(sim_.Connect(), 0); }

  // Download ranges over `pieces` (address and bytes), each carrying the total.
  void UseRanges(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pieces) {
    // The bytes are moved into pieces_ before any pointer is taken, because each AgDownloadRange
    // keeps piece.second.data(). pieces_ must not change again while the driver may still read
    // those pointers.
    pieces_ = std::move(pieces);
    // The total is summed before the ranges are built, because every range carries it. Ranges of
    // 100 and 300 bytes each carry a total of 400.
    uint32_t total = 0;
    for (const auto& piece : pieces_) total += static_cast<uint32_t>(piece.second.size());
    std::vector<AgDownloadRange> ranges;
    for (const auto& piece : pieces_) {
      ranges.push_back(AgDownloadRange{piece.first, static_cast<uint32_t>(piece.second.size()),
                                       piece.second.data(), total});
    }
    sim_.SetDownloadRanges(std::move(ranges));
  }
  void UseImage(const char* path) {
    // The ASSERT ends the test and prints the reader's error text when the Intel HEX fixture
    // cannot be read.
    const image::ReadResult read = image::ReadImageFile(path, image::Format::kIntelHex);
    ASSERT_TRUE(read) << read.error;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pieces;
    // Each segment of the image becomes one download range, with its address and bytes kept as
    // they are.
    for (const image::Segment& segment : read.image->segments) {
      pieces.emplace_back(segment.address, segment.bytes);
    }
    UseRanges(std::move(pieces));
  }
  // The flash as it should be: erased, then the ranges.
  std::vector<uint8_t> ExpectedFlash() const {
    // This models a full erase followed by the ranges. Each piece must lie inside the first
    // kFlashSize bytes, or the copy would run past the vector.
    std::vector<uint8_t> flash(kFlashSize, 0xFF);
    for (const auto& piece : pieces_)
      std::copy(piece.second.begin(), piece.second.end(), flash.begin() + piece.first);
    return flash;
  }
  std::vector<uint8_t> ChipFlash() {
    // The chip's code memory is read directly inside the simulator, without going through the
    // driver or the probe.
    return sim_.WithCore([](Core& core) {
      return std::vector<uint8_t>(core.code.begin(), core.code.begin() + kFlashSize);
    });
  }
  void FillFlash(uint8_t value) {
    // LoadFlash writes the chip's flash behind the driver's back, so the probe sees no command for
    // it.
    ASSERT_TRUE(sim_.Target().LoadFlash(0, std::vector<uint8_t>(kFlashSize, value)));
  }
  // Tests that verify only use this to give the verify something correct to compare against.
  void PlaceRangesInFlash() {
    for (const auto& piece : pieces_)
      ASSERT_TRUE(sim_.Target().LoadFlash(piece.first, piece.second));
  }
  // The options word decides which of erase, program and verify Prepare() and Download() carry
  // out.
  void SetOptions(uint32_t options) { sim_.Driver().Settings().options = options; }
  // The erase is sent here: the EraseChoice51 cases see the Connect and erase commands during this
  // call. The call also leaves the driver's download flag set.
  int32_t Prepare() { return sim_.Init(AG_GROUP_HANDOVER | AG_HANDOVER_PREPARE_DOWNLOAD); }
  // Programming and read-back happen in this call; it returns 0 on success and 1 on a failure.
  int32_t Download() { return sim_.Init(AG_GROUP_HANDOVER | AG_HANDOVER_FLASH_DOWNLOAD); }
  std::vector<std::string> ProbeCommandsFrom(std::size_t first) const {
    const std::vector<std::string> all = sim_.ProbeCommands();
    // std::min clamps the start, so an index past the end gives an empty list instead of an
    // invalid iterator.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
  }
  bool ProbeSaw(const std::string& text) const {
    const std::vector<std::string> all = sim_.ProbeCommands();
    // This is a substring match over every command the probe has recorded since it was created.
    return std::any_of(all.begin(), all.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

  // This owns the driver together with the simulated adapter and chip; every helper above reaches
  // them through it.
  Driver51OnSimulator sim_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pieces_;
};

TEST_F(Flash51, TheSdccProgramIsFlashedVerifiedAndRunsToItsResult) {
  FillFlash(kCanary);  // the erase must clear what was there
  UseImage(NVKIT_FIXTURE_MCS51_FLASH_SUM);
  ASSERT_EQ(Prepare(), 0);
  ASSERT_EQ(Download(), 0);
  // This is the number of bytes in all the image's segments, which the write and verify lines must
  // report.
  const uint32_t total = static_cast<uint32_t>(std::accumulate(
      pieces_.begin(), pieces_.end(), std::size_t{0},
      [](std::size_t sum, const auto& piece) { return sum + piece.second.size(); }));
  // There are exactly three lines in this order; an extra or failure line would break the
  // equality.
  EXPECT_EQ(sim_.Lines(),
            (std::vector<std::string>{
                kEraseDone, "Flash Write Done: " + std::to_string(total) + " bytes programmed.\n",
                "Flash Verify Done: " + std::to_string(total) + " bytes verified.\n"}));
  // All three lines are sent on the download output channel.
  EXPECT_EQ(sim_.LineChannels(), std::vector<uintptr_t>(3, AG_WPARAM_OUTPUT_DOWNLOAD));
  EXPECT_EQ(ChipFlash(), ExpectedFlash());
  // The download flag that Prepare() set is cleared again by a successful Download().
  EXPECT_FALSE(sim_.Driver().DownloadFlag());
  EXPECT_FALSE(sim_.Driver().Fatal());

  // The program runs from what was programmed: its checksum over the table in flash is right.
  sim_.Breakpoints().Add(kCodeSpace + kFinished);
  // The program runs from the flash it was given until it reaches the breakpoint at Finished(),
  // where the IDE's PC must stop.
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  EXPECT_EQ(sim_.IdePc(), kCodeSpace + kFinished);
  const Access51 checksum = Read51(sim_.Driver(), kDataSpace + 0x08, 2);
  ASSERT_EQ(checksum.result, static_cast<uint32_t>(AG_MEM_OK));
  // Shift binds tighter than |, so this computes bytes[0] + 256 * bytes[1].
  EXPECT_EQ(checksum.bytes[0] | checksum.bytes[1] << 8, kExpectedChecksum);
}

struct EraseCase {
  const char* name;
  uint32_t options;
  const char* command;  // the erase command the probe saw, or null for none
};

void PrintTo(const EraseCase& c, std::ostream* out) {
  *out << c.name;
}

class EraseChoice51 : public Flash51, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseChoice51, TheOptionsWordChoosesTheErase) {
  const EraseCase& c = GetParam();
  SetOptions(c.options);
  UseRanges({{0x0200, Pattern(300, 1)}});
  // Commands recorded before Prepare() are skipped, so only those that Prepare() sent are
  // examined.
  const std::size_t before = sim_.ProbeCommands().size();
  ASSERT_EQ(Prepare(), 0);
  const std::vector<std::string> sent = ProbeCommandsFrom(before);
  if (c.command == nullptr) {
    // gtest builds the streamed message only when the check fails, that is, when sent is
    // non-empty, so front() has an element to return.
    EXPECT_TRUE(sent.empty()) << sent.front();
    EXPECT_TRUE(sim_.Lines().empty());
  } else {
    // An erase takes two commands, a Connect and then the erase itself; rfind(x, 0) == 0 is a
    // prefix test.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("0xB300 Connect", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1].rfind(c.command, 0), 0u) << sent[1];
    EXPECT_EQ(sim_.Lines(), std::vector<std::string>{kEraseDone});
  }
  // The flag is set even when no erase was sent, which lets the following Download() go ahead.
  EXPECT_TRUE(sim_.Driver().DownloadFlag());
  ASSERT_EQ(Download(), 0);
  // The default chip starts erased, so even the case without an erase ends with the expected
  // flash.
  EXPECT_EQ(ChipFlash(), ExpectedFlash());
}

// 0xF00 sets one bit more than 0xE00, and the calibration erase is still the one sent. 0x600 sends
// nothing at all. The last lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Options, EraseChoice51,
    ::testing::Values(EraseCase{"Default", options51::kDefault, "0xCB00 Erase chip"},
                      EraseCase{"NoEraseBit", 0x600, nullptr},
                      EraseCase{"Calibration", 0xE00, "0xCB01 Erase with calibration"},
                      EraseCase{"BothEraseBits", 0xF00, "0xCB01 Erase with calibration"}),
    [](const ::testing::TestParamInfo<EraseCase>& test) { return test.param.name; });

// Positions are percentages of the 400-byte total at the end of each range: 100/400 gives 25 and
// 400/400 gives 100. The same sequence repeats for verify, and one final end closes the whole
// download.
TEST_F(Flash51, ProgressFollowsTheRangesAgainstTheTotal) {
  UseRanges({{0x0100, Pattern(100, 2)}, {0x0400, Pattern(300, 3)}});
  ASSERT_EQ(Prepare(), 0);
  ASSERT_EQ(Download(), 0);
  EXPECT_EQ(sim_.ProgressSteps(),
            (std::vector<std::string>{"start Loading...", "position 25", "position 100",
                                      "position 100", "end", "start Verifying...", "position 25",
                                      "position 100", "position 100", "end", "end"}));
  EXPECT_EQ(sim_.Lines(),
            (std::vector<std::string>{kEraseDone, "Flash Write Done: 400 bytes programmed.\n",
                                      "Flash Verify Done: 400 bytes verified.\n"}));
}

TEST_F(Flash51, ARangeIsProgrammedInChunksOf56Bytes) {
  // With erase and program but no verify, the read-back commands stay out of the commands counted
  // below.
  SetOptions(options51::kEraseFullChip | options51::kProgram);
  UseRanges({{0x0100, Pattern(57, 4)}});
  ASSERT_EQ(Prepare(), 0);
  // The count is taken after Prepare(), so the erase commands are not among those checked.
  const std::size_t before = sim_.ProbeCommands().size();
  ASSERT_EQ(Download(), 0);
  const std::vector<std::string> sent = ProbeCommandsFrom(before);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].rfind("0xCA00 Program flash 0x0100 length 56", 0), 0u) << sent[0];
  // The second chunk starts at 0x0100 + 56 = 0x0138 and holds the one byte that is left of the 57.
  EXPECT_EQ(sent[1].rfind("0xCA00 Program flash 0x0138 length 1", 0), 0u) << sent[1];
  EXPECT_EQ(ChipFlash(), ExpectedFlash());
}

// With options 0, neither call sends a command or reports a line, both return 0, and the flash
// stays erased.
TEST_F(Flash51, NothingChosenDoesNothingAndSucceeds) {
  SetOptions(0);
  UseRanges({{0x0100, Pattern(57, 4)}});
  const std::size_t before = sim_.ProbeCommands().size();
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(Download(), 0);
  EXPECT_TRUE(ProbeCommandsFrom(before).empty());
  EXPECT_TRUE(sim_.Lines().empty());
  EXPECT_EQ(ChipFlash(), std::vector<uint8_t>(kFlashSize, 0xFF));
}

TEST_F(Flash51, VerifyNamesTheFirstDifferingByte) {
  SetOptions(options51::kVerify);
  // The first range covers 0x0040 to 0x00A3 and the second 0x0100 to 0x01C7, so the flipped byte
  // 0x0123 lies in the second range.
  UseRanges({{0x0040, Pattern(100, 5)}, {0x0100, Pattern(200, 6)}});
  PlaceRangesInFlash();
  sim_.WithCore([](Core& core) { core.code[0x0123] ^= 0x01; });
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(sim_.Lines(), std::vector<std::string>{"*** Error: Flash Verify Failed at 0123\n"});
  // The verify stops at the first range that differs. The first range reached 100/300, which is 33
  // in whole percent, so no later position is reported.
  EXPECT_EQ(sim_.ProgressSteps(),
            (std::vector<std::string>{"start Verifying...", "position 33", "end", "end"}));
  // A program or verify failure leaves the session running.
  EXPECT_FALSE(sim_.Driver().Fatal());
  EXPECT_EQ(sim_.SessionEnds(), 0);
  EXPECT_FALSE(sim_.Driver().DownloadFlag());
  // A code read still succeeds, which shows the session is still open after the failure.
  EXPECT_EQ(Read51(sim_.Driver(), kCodeSpace + 0x0123, 1).result, static_cast<uint32_t>(AG_MEM_OK));
}

TEST_F(Flash51, ARangeTooLongToReadBackFailsAtItsStart) {
  SetOptions(options51::kVerify);
  // The range is one byte longer than the verify buffer and has no data; it must fail at its start
  // address before anything is sent to the probe.
  sim_.SetDownloadRanges(
      {AgDownloadRange{0x0010, kVerifyBufferSize + 1, nullptr, kVerifyBufferSize + 1}});
  const std::size_t before = sim_.ProbeCommands().size();
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(sim_.Lines(), std::vector<std::string>{"*** Error: Flash Verify Failed at 0010\n"});
  EXPECT_TRUE(ProbeCommandsFrom(before).empty());
}

TEST_F(Flash51, ARangePastTheCodeSpaceFailsAtItsStartWithoutWrapping) {
  // The range runs from 0xFFF0 to 0x1000F, past the top of the code space. It must not wrap round
  // to address 0, so nothing is sent and the erased flash stays unchanged.
  UseRanges({{0xFFF0, Pattern(0x20, 10)}});
  ASSERT_EQ(Prepare(), 0);
  const std::size_t before = sim_.ProbeCommands().size();
  EXPECT_EQ(Download(), 1);
  // back() is used because Prepare() has already reported the erase line before this failure.
  EXPECT_EQ(sim_.Lines().back(), "*** Error: Flash Write Failed at FFF0\n");
  EXPECT_TRUE(ProbeCommandsFrom(before).empty());
  EXPECT_EQ(ChipFlash(), std::vector<uint8_t>(kFlashSize, 0xFF));
}

TEST_F(Flash51, ProgrammingOverBytesNotErasedFailsAtThatChunk) {
  SetOptions(options51::kProgram | options51::kVerify);  // no erase
  // The 56-byte chunks start at 0x00, 0x38 and 0x70. The byte cleared at 0x75 (117) falls in the
  // third chunk, 112 to 167, which is the one reported.
  UseRanges({{0x0000, Pattern(200, 7)}});
  sim_.WithCore([](Core& core) { core.code[0x0075] = 0x00; });
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(sim_.Lines(), std::vector<std::string>{"*** Error: Flash Write Failed at 0070\n"});
  EXPECT_FALSE(ProbeSaw("Read code"));  // no verify after a failed program
  EXPECT_FALSE(sim_.Driver().Fatal());
  EXPECT_FALSE(sim_.Driver().DownloadFlag());
}

// ---------------------------------------------------------------------------------------------
// Erase refused or lost: the download ends, the session with it.

struct EraseFailureCase {
  const char* name;
  bool refused;                         // the chip answers the erase with the failure status
  std::optional<sim::ReportKind> kind;  // otherwise a fault on this report
  uint32_t nth = 0;                     // 1: Connect, 2: the erase
  bool eraseLine;                       // "Flash Erase failed." is reported
};

void PrintTo(const EraseFailureCase& c, std::ostream* out) {
  *out << c.name;
}

// GetParam() is static in WithParamInterface, so ChipSetup() can read the case before the Flash51
// base is constructed.
class EraseFailure51 : public Flash51, public ::testing::WithParamInterface<EraseFailureCase> {
 protected:
  EraseFailure51() : Flash51(ChipSetup()) {}
  static Sim51Setup ChipSetup() {
    Sim51Setup setup;
    setup.failErase = GetParam().refused;
    return setup;
  }
};

TEST_P(EraseFailure51, EndsTheDownloadAndTheSession) {
  const EraseFailureCase& c = GetParam();
  // A lost erase reply needs no minute-long wait to show.
  sim_.Driver().Link().SetLongRunningTimeout(1000);
  // The nth report of the given kind is dropped, so that report never arrives.
  if (c.kind) sim_.AddFault(*c.kind, sim::FaultAction::Drop, c.nth);
  FillFlash(kCanary);
  UseRanges({{0x0000, Pattern(100, 8)}});
  // Prepare() returns 1, the driver turns fatal and the session ends exactly once.
  EXPECT_EQ(Prepare(), 1);
  EXPECT_TRUE(sim_.Driver().Fatal());
  EXPECT_EQ(sim_.SessionEnds(), 1);
  ASSERT_FALSE(sim_.Lines().empty());
  const bool reported = std::find(sim_.Lines().begin(), sim_.Lines().end(),
                                  "*** Error: Flash Erase failed.\n") != sim_.Lines().end();
  EXPECT_EQ(reported, c.eraseLine);
  // No failure case may also report the erase as done.
  EXPECT_EQ(std::count(sim_.Lines().begin(), sim_.Lines().end(), kEraseDone), 0);
  // Only a refused erase is known to leave the flash untouched; after a lost reply the chip may
  // already have erased it.
  if (c.refused) {
    EXPECT_EQ(ChipFlash(), std::vector<uint8_t>(kFlashSize, kCanary));
  }
}

// A lost Connect request fails before the erase is sent, so it ends the session without the "Flash
// Erase failed." line.
INSTANTIATE_TEST_SUITE_P(
    Failures, EraseFailure51,
    ::testing::Values(EraseFailureCase{"Refused", true, std::nullopt, 0, true},
                      EraseFailureCase{"EraseReplyLost", false, sim::ReportKind::Input, 2, true},
                      EraseFailureCase{"ConnectRequestLost", false, sim::ReportKind::Output, 1,
                                       false}),
    [](const ::testing::TestParamInfo<EraseFailureCase>& test) { return test.param.name; });

struct SlowEraseCase {
  const char* name;
  uint32_t boundMs;  // the link's bound for a long-running command
  bool erased;
};

void PrintTo(const SlowEraseCase& c, std::ostream* out) {
  *out << c.name;
}

class SlowErase51 : public Flash51, public ::testing::WithParamInterface<SlowEraseCase> {
 protected:
  SlowErase51() : Flash51(ChipSetup()) {}
  static Sim51Setup ChipSetup() {
    Sim51Setup setup;
    // The erase takes 2500 ms. That is within the default long-running bound, but past the 1000 ms
    // bound of the second case.
    setup.chipErase = std::chrono::milliseconds(2500);  // past the 1 s reply time-out
    return setup;
  }
};

// A chip erase takes as long as the chip needs, within a bound; past the bound it fails with a
// sentence that says so and what to do, and nothing is reported erased.
TEST_P(SlowErase51, WaitsForTheChipWithinItsBound) {
  const SlowEraseCase& c = GetParam();
  // The bound the link uses for a long-running command is set here for each case.
  sim_.Driver().Link().SetLongRunningTimeout(c.boundMs);
  FillFlash(kCanary);
  UseRanges({{0x0000, Pattern(100, 8)}});
  const int32_t result = Prepare();
  const auto& lines = sim_.Lines();
  if (c.erased) {
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(sim_.Driver().Fatal());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kEraseDone), 1);
    // The canary is gone, so the chip really did erase.
    EXPECT_EQ(ChipFlash(), std::vector<uint8_t>(kFlashSize, 0xFF));
    return;
  }
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(sim_.Driver().Fatal());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kEraseDone), 0);
  const bool told = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    // The message must name the bound that applied, 1000 ms, and say what the user should do.
    return line.find("Erase chip: the chip did not finish within 1000 ms") != std::string::npos &&
           line.find("power the target off and on") != std::string::npos;
  });
  EXPECT_TRUE(told) << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Bounds, SlowErase51,
                         ::testing::Values(SlowEraseCase{"WithinTheBound", kLongRunningTimeoutMs,
                                                         true},
                                           SlowEraseCase{"PastTheBound", 1000, false}),
                         [](const ::testing::TestParamInfo<SlowEraseCase>& test) {
                           return test.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// Faults on the wire while programming or reading back: the failing chunk is named, nothing is
// reported done, and a download after the fault has cleared works.

struct PhaseCase {
  const char* name;
  uint32_t options;
  const char* failure;  // the line for a fault on the third chunk
};

// Each phase is run against each wire fault from WireFaults().
class TransferFaults51 : public Flash51,
                         public ::testing::WithParamInterface<std::tuple<PhaseCase, WireFault>> {};

TEST_P(TransferFaults51, NameTheFailingChunkAndNeverReportSuccess) {
  const auto& [phase, fault] = GetParam();
  SetOptions(phase.options);
  UseRanges({{0x0000, Pattern(400, 9)}});
  // For a verify-only phase the correct bytes are placed in flash first, so only the fault can
  // make the verify fail.
  if ((phase.options & options51::kProgram) == 0) PlaceRangesInFlash();
  // The third 56-byte chunk starts at 2 * 56 = 112, which is 0x70.
  sim_.Bus().AddFault(RuleOf(fault, 3));  // the third chunk: 0x0070

  const int32_t result = Download();
  // Some faults do not hurt the transfer: the download succeeds and the flash is correct.
  if (fault.harmless) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ChipFlash(), ExpectedFlash());
    return;
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sim_.Lines(), std::vector<std::string>{phase.failure});
  EXPECT_FALSE(sim_.Driver().DownloadFlag());

  // Once the wire is sound again (and the adapter opened again where it went away), the same
  // download works.
  sim_.Bus().ClearFaults();
  // The adapter is opened again before the retry; the retry uses the default options, so it
  // erases, programs and verifies.
  ASSERT_EQ(sim_.Init(AG_GROUP_HANDOVER | AG_HANDOVER_PROBE_ADAPTER), 0);
  SetOptions(options51::kDefault);
  ASSERT_EQ(Prepare(), 0);
  ASSERT_EQ(Download(), 0);
  EXPECT_EQ(ChipFlash(), ExpectedFlash());
}

INSTANTIATE_TEST_SUITE_P(
    Wire, TransferFaults51,
    ::testing::Combine(::testing::Values(PhaseCase{"Program",
                                                   options51::kProgram | options51::kVerify,
                                                   "*** Error: Flash Write Failed at 0070\n"},
                                         PhaseCase{"Verify", options51::kVerify,
                                                   "*** Error: Flash Verify Failed at 0070\n"}),
                       ::testing::ValuesIn(WireFaults())),
    [](const auto& test) {
      // The test name joins the two parts, such as "Program" followed by the fault's name.
      return std::string(std::get<0>(test.param).name) + std::get<1>(test.param).name;
    });

// ---------------------------------------------------------------------------------------------
// The reset-error dialog: however it is closed, the session ends after it.

class ResetErrorDialog51 : public ::testing::TestWithParam<int> {};

TEST_P(ResetErrorDialog51, IsShownForARefusedResetAndTheSessionEnds) {
  platform::ScriptedMessageBox boxes;
  // The scripted sink returns this answer when the driver shows its box, so both ways of closing
  // the dialog are covered.
  boxes.QueueAnswer(GetParam());
  // The previous sink is kept so it can be put back once the simulator is gone.
  platform::MessageBoxSink* previous = platform::SetMessageBoxSink(&boxes);
  Sim51Setup setup;
  setup.failReset = true;
  {
    Driver51OnSimulator sim(setup);
    ASSERT_EQ(sim.Connect(), 0);
    sim.Init(AG_GROUP_SESSION | AG_SESSION_RESET);
    EXPECT_TRUE(sim.Driver().Fatal());
    EXPECT_EQ(sim.SessionEnds(), 1);
    EXPECT_TRUE(sim.Boxes().empty());  // the driver's own dialog, not the IDE's box
    // The session is over: memory access is refused without an exchange.
    const std::size_t sent = sim.ProbeCommands().size();
    // The read is refused, and the unchanged command count shows it sent nothing to the probe.
    EXPECT_EQ(Read51(sim.Driver(), kCodeSpace, 1).result, static_cast<uint32_t>(AG_MEM_REFUSED));
    EXPECT_EQ(sim.ProbeCommands().size(), sent);
  }
  platform::SetMessageBoxSink(previous);
  const std::vector<platform::ScriptedMessageBox::Shown> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  // Exactly one box was shown, with the reset-error text, the caption and a single OK button; it
  // recorded the answer that was queued.
  EXPECT_EQ(shown[0].text, kResetErrorText);
  EXPECT_EQ(shown[0].caption, kResetErrorCaption);
  EXPECT_EQ(shown[0].style, static_cast<uint32_t>(platform::MB_OK));
  EXPECT_EQ(shown[0].answer, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Answers, ResetErrorDialog51,
                         ::testing::Values(platform::IDOK, platform::IDCANCEL),
                         [](const auto& test) {
                           // The answers are named "Ok" and "Closed" for the test names.
                           return test.param == platform::IDOK ? "Ok" : "Closed";
                         });

// With the default setup the reset is accepted: no box is shown, the driver is not fatal and the
// session goes on.
TEST(ResetErrorDialog51, IsNotShownForAnAcceptedReset) {
  platform::ScriptedMessageBox boxes;
  platform::MessageBoxSink* previous = platform::SetMessageBoxSink(&boxes);
  {
    Driver51OnSimulator sim;
    ASSERT_EQ(sim.Connect(), 0);
    sim.Init(AG_GROUP_SESSION | AG_SESSION_RESET);
    EXPECT_FALSE(sim.Driver().Fatal());
    EXPECT_EQ(sim.SessionEnds(), 0);
  }
  platform::SetMessageBoxSink(previous);
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
}  // namespace nvkit::nvprobe51::testing
