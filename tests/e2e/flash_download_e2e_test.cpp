// The flash download (AG_Init 0x0300 item 20) end to end: the driver's loader and engine, the
// NvxHidCtrlLib port, the simulated NV-Probe and the emulated Cortex-M0 whose flash controller
// the real FLM fixtures drive. Flash starts filled with a canary, so erasing or writing outside
// the download cannot hide: every check compares the whole flash.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "driver_on_simulator.h"
#include "flash/flash_engine.h"
#include "nvkit/fixtures_paths.h"

namespace nvkit::e2e {
namespace {

constexpr uint32_t kFlashSize = 128 * 1024;
constexpr uint32_t kSectorSize = 0x400;

std::string TableText(const std::string& algorithm, uint32_t size = kFlashSize) {
  return fmt::format("-FN1 -FF0x -FS00 -FL0{:X} -FP0({})", size, algorithm);
}

struct Range {
  uint32_t start;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

// The IDE's side of a download: ranges, progress with hooks that fire at a phase, flash canary.
class FlashDownloadTest : public ::testing::Test {
 protected:
  using Hook = std::function<void(const AgProgress&)>;

  void Start(const std::string& options, SimulatorSetup setup = {}) {
    setup.options = options;
    sim_.reset();  // one simulated adapter at a time
    sim_ = std::make_unique<DriverOnSimulator>(setup);
    current_ = this;
    sim_->Driver().Session().notify = &FlashDownloadTest::Notify;
    canary_ = Pattern(kFlashSize, 0x3C);
    ASSERT_TRUE(sim_->Target().LoadFlash(0, canary_));
    ASSERT_EQ(sim_->Connect(), 0);
  }
  void TearDown() override { current_ = nullptr; }

  void SetRanges(std::vector<Range> ranges) {
    ranges_ = std::move(ranges);
    records_.clear();
    uint32_t total = 0;
    for (const Range& range : ranges_) total += static_cast<uint32_t>(range.bytes.size());
    for (const Range& range : ranges_) {
      records_.push_back(AgDownloadRange{range.start, static_cast<uint32_t>(range.bytes.size()),
                                         range.bytes.data(), total});
    }
    records_.push_back(AgDownloadRange{});
  }

  int32_t Download() { return sim_->Init(AG_GROUP_HANDOVER | AG_HANDOVER_FLASH_DOWNLOAD); }

  // What flash must hold: the canary outside the touched sectors, the erased value in them,
  // the ranges' bytes on top.
  std::vector<uint8_t> Expected(bool fullChip = false) const {
    std::vector<uint8_t> flash = fullChip ? std::vector<uint8_t>(kFlashSize, 0xFF) : canary_;
    for (const Range& range : ranges_) {
      const uint32_t first = range.start / kSectorSize * kSectorSize;
      const uint32_t last =
          (range.start + static_cast<uint32_t>(range.bytes.size()) - 1) / kSectorSize * kSectorSize;
      std::fill(flash.begin() + first, flash.begin() + last + kSectorSize, 0xFF);
    }
    for (const Range& range : ranges_) {
      std::copy(range.bytes.begin(), range.bytes.end(), flash.begin() + range.start);
    }
    return flash;
  }

  std::vector<uint8_t> Flash() {
    std::vector<uint8_t> flash(kFlashSize);
    EXPECT_TRUE(sim_->Target().ReadMemory(0, flash));
    return flash;
  }

  void ExpectFlash(const std::vector<uint8_t>& expected) {
    const std::vector<uint8_t> flash = Flash();
    const auto [got, wanted] = std::mismatch(flash.begin(), flash.end(), expected.begin());
    EXPECT_EQ(got, flash.end()) << fmt::format("first difference at 0x{:05X}", got - flash.begin());
  }

  // The line right after `text` ("" when there is none).
  std::string LineAfter(const std::string& text) const {
    const auto& lines = sim_->Lines();
    const auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() || found + 1 == lines.end() ? "" : *(found + 1);
  }
  bool HasLine(const std::string& text) const {
    const auto& lines = sim_->Lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  std::string AllLines() const { return ::testing::PrintToString(sim_->Lines()); }

  int RunCommands() const {
    int count = 0;
    for (const SentCommand& command : sim_->Recorder().Commands()) count += command.code == 0x000D;
    return count;
  }

  static intptr_t Notify(uint32_t code, void* argument) {
    return current_ != nullptr ? current_->OnNotify(code, argument) : 0;
  }
  intptr_t OnNotify(uint32_t code, void* argument) {
    if (code == AG_NOTIFY_MESSAGE_BOX) {
      const auto& box = *static_cast<const AgMessageBoxRequest*>(argument);
      return platform::MessageBox(box.text, box.caption, box.style);
    }
    if (code == AG_NOTIFY_PROGRESS) {
      const auto& progress = *static_cast<const AgProgress*>(argument);
      progress_.push_back(progress.job);
      if (hook_) hook_(progress);
      return 0;
    }
    if (code != AG_NOTIFY_NEXT_RANGE || records_.empty()) return 0;
    if (argument == nullptr) return reinterpret_cast<intptr_t>(records_.data());
    auto* previous = static_cast<AgDownloadRange*>(argument);
    return reinterpret_cast<intptr_t>(previous == &records_.back() ? previous : previous + 1);
  }

  static inline FlashDownloadTest* current_ = nullptr;
  std::unique_ptr<DriverOnSimulator> sim_;
  std::vector<uint8_t> canary_;
  std::vector<Range> ranges_;
  std::vector<AgDownloadRange> records_;
  std::vector<uint32_t> progress_;
  Hook hook_;
};

// Gaps inside a page, a range across a page boundary, one across a sector boundary, a far one.
std::vector<Range> SparseImage() {
  return {{0x0100, Pattern(0x80, 1)},
          {0x01F0, Pattern(0x20, 2)},
          {0x03F0, Pattern(0x20, 3)},
          {0x2010, Pattern(0x1234, 4)}};
}

struct AlgorithmCase {
  const char* name;
  const char* path;
  uint32_t flashOptions;
  bool writesBesideRoutine = true;  // false: each page is sent after the one before is done
  const char* moreOptions = "";
};

class FlashDownloadAlgorithmTest : public FlashDownloadTest,
                                   public ::testing::WithParamInterface<AlgorithmCase> {};

TEST_P(FlashDownloadAlgorithmTest, SparseImageLandsAndNothingElseChanges) {
  SimulatorSetup setup;
  setup.writesBesideRoutine = GetParam().writesBesideRoutine;
  Start(TableText(GetParam().path) +
            fmt::format(" -FO{}{}", GetParam().flashOptions, GetParam().moreOptions),
        setup);
  SetRanges(SparseImage());
  EXPECT_EQ(Download(), 0) << AllLines() << ::testing::PrintToString(sim_->BoxTexts());
  const bool fullChip = (GetParam().flashOptions & nvprobe::kFlashEraseFullChip) != 0;
  ExpectFlash(Expected(fullChip));
  EXPECT_TRUE(HasLine(fullChip ? "Full Chip Erase Done." : "Erase Done.")) << AllLines();
  EXPECT_TRUE(HasLine("Programming Done.")) << AllLines();
  EXPECT_TRUE(HasLine("Verify OK.")) << AllLines();
  EXPECT_TRUE(sim_->BoxTexts().empty());
  EXPECT_EQ(sim_->SessionClosedMessages(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FlashDownloadAlgorithmTest,
    ::testing::Values(AlgorithmCase{"AllFunctions", NVKIT_FIXTURE_ALGO, 7},
                      AlgorithmCase{"CrcVerify", NVKIT_FIXTURE_ALGO_NO_VERIFY, 7},
                      AlgorithmCase{"BuiltInRoutines", NVKIT_FIXTURE_ALGO_NO_HELPERS, 7},
                      AlgorithmCase{"FullChipErase", NVKIT_FIXTURE_ALGO, 0x17},
                      AlgorithmCase{"FullChipBySectors", NVKIT_FIXTURE_ALGO_NO_ERASE_CHIP, 0x17},
                      AlgorithmCase{"PageAfterPage", NVKIT_FIXTURE_ALGO, 7, false},
                      // 3 KiB of RAM for the algorithm: room for two page buffers, not three.
                      AlgorithmCase{"TwoPageBuffers", NVKIT_FIXTURE_ALGO, 7, true,
                                    " -FD20000000 -FC0C00"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FlashDownloadTest, TwoRangesInOneSectorAreErasedOnceWithoutBlankCheck) {
  Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO1");
  SetRanges({{0x0800, Pattern(0x10, 1)}, {0x0900, Pattern(0x10, 2)}});
  sim_->Recorder().Clear();
  EXPECT_EQ(Download(), 0) << AllLines();
  EXPECT_EQ(RunCommands(), 3);  // Init, EraseSector, UnInit
}

TEST_F(FlashDownloadTest, BlankCheckFirstWhenAskedLeavesBlankSectorsUnerased) {
  Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO65");  // erase, blank check first
  SetRanges({{0x0800, Pattern(0x10, 1)}, {0x0900, Pattern(0x10, 2)}});
  sim_->Recorder().Clear();
  EXPECT_EQ(Download(), 0) << AllLines();
  EXPECT_EQ(RunCommands(), 4);  // Init, BlankCheck, EraseSector, UnInit (the canary is not blank)
  const std::vector<uint8_t> blank(kSectorSize, 0xFF);
  ASSERT_TRUE(sim_->Target().LoadFlash(0x0800, blank));
  sim_->Recorder().Clear();
  EXPECT_EQ(Download(), 0) << AllLines();
  EXPECT_EQ(RunCommands(), 3);  // Init, BlankCheck, UnInit
}

TEST_F(FlashDownloadTest, RangeAcrossTwoAlgorithmsIsSplitBetweenThem) {
  Start(fmt::format("-FN2 -FF0a -FS00 -FL010000 -FP0({}) -FF1b -FS110000 -FL110000 -FP1({})",
                    NVKIT_FIXTURE_ALGO, NVKIT_FIXTURE_ALGO_NO_VERIFY));
  SetRanges({{0xFF00, Pattern(0x200, 9)}});
  EXPECT_EQ(Download(), 0) << AllLines();
  ExpectFlash(Expected());
  EXPECT_TRUE(HasLine("Verify OK.")) << AllLines();
}

// The covered part is erased, programmed and verified; the download still fails, because the
// image is not wholly in flash.
TEST_F(FlashDownloadTest, PartWithoutAlgorithmIsSkippedAndReported) {
  Start(TableText(NVKIT_FIXTURE_ALGO, 0x8000));
  SetRanges({{0x7F00, Pattern(0x200, 5)}});
  EXPECT_EQ(Download(), 1) << AllLines();
  EXPECT_TRUE(HasLine("No Algorithm found for: 00008000H - 000080FFH")) << AllLines();
  EXPECT_TRUE(HasLine("Partial Programming Done (areas with no algorithms skipped!)"));
  EXPECT_TRUE(HasLine("Partial Verify OK (areas with no algorithms skipped!)"));
  std::vector<uint8_t> expected = Expected();
  std::copy_n(canary_.begin() + 0x8000, 0x400, expected.begin() + 0x8000);
  ExpectFlash(expected);
}

TEST_F(FlashDownloadTest, WornSectorFailsTheEraseNamingSectorAndResult) {
  SimulatorSetup setup;
  setup.wornSector = 0x2400;
  Start(TableText(NVKIT_FIXTURE_ALGO), setup);
  SetRanges(SparseImage());
  std::vector<std::string> fullBars;
  std::string label;
  hook_ = [&](const AgProgress& progress) {
    if (progress.job == AG_PROGRESS_OPEN) label = progress.label;
    if (progress.job == AG_PROGRESS_SET_POSITION && progress.position == 100) {
      fullBars.push_back(label);
    }
  };
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(LineAfter("Erase Failed!"), "sector 0x00002400: EraseSector returned 1") << AllLines();
  EXPECT_TRUE(fullBars.empty()) << ::testing::PrintToString(fullBars);
  EXPECT_FALSE(HasLine("Programming Done.")) << AllLines();
  // The algorithm answered: the link is sound and the session goes on.
  EXPECT_EQ(sim_->SessionClosedMessages(), 0);
}

struct MismatchCase {
  const char* name;
  const char* path;
  const char* line;
};

class FlashVerifyMismatchTest : public FlashDownloadTest,
                                public ::testing::WithParamInterface<MismatchCase> {};

// A flash byte flipped behind the driver's back between program and verify.
TEST_P(FlashVerifyMismatchTest, VerifyCatchesTheDifference) {
  Start(TableText(GetParam().path));
  SetRanges({{0x1000, Pattern(0x400, 7)}});
  hook_ = [this](const AgProgress& progress) {
    if (progress.job == AG_PROGRESS_OPEN && std::string(progress.label) == "Verify: ") {
      const uint8_t flipped = static_cast<uint8_t>(ranges_[0].bytes[0x123] ^ 0x10);
      ASSERT_TRUE(sim_->Target().LoadFlash(0x1123, std::span<const uint8_t>(&flipped, 1)));
    }
  };
  EXPECT_EQ(Download(), 1);
  EXPECT_TRUE(HasLine(GetParam().line)) << AllLines();
  EXPECT_TRUE(HasLine("Verify Failed!")) << AllLines();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FlashVerifyMismatchTest,
    ::testing::Values(
        // The CRC differs, so the part is read back to name the byte, whatever the algorithm.
        MismatchCase{"WithVerifyFunction", NVKIT_FIXTURE_ALGO,
                     "Contents missmatch at: 00001123H  (Flash=EDH  Required=FDH) !"},
        MismatchCase{"ByReadBack", NVKIT_FIXTURE_ALGO_NO_VERIFY,
                     "Contents missmatch at: 00001123H  (Flash=EDH  Required=FDH) !"}),
    [](const auto& test) { return std::string(test.param.name); });

// Read-back verify lists the first 100 differences, then says there are more and stops.
TEST_F(FlashDownloadTest, MoreThanAHundredMismatchesAreCutShort) {
  Start(TableText(NVKIT_FIXTURE_ALGO_NO_VERIFY));
  SetRanges({{0x1000, Pattern(0x400, 7)}});
  hook_ = [this](const AgProgress& progress) {
    if (progress.job == AG_PROGRESS_OPEN && std::string(progress.label) == "Verify: ") {
      std::vector<uint8_t> flipped(ranges_[0].bytes.begin(), ranges_[0].bytes.begin() + 150);
      for (uint8_t& byte : flipped) byte ^= 0x01;
      ASSERT_TRUE(sim_->Target().LoadFlash(0x1000, flipped));
    }
  };
  EXPECT_EQ(Download(), 1);
  const auto& lines = sim_->Lines();
  const auto shown = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Contents missmatch at: ");
  });
  EXPECT_EQ(shown, 100);
  EXPECT_TRUE(HasLine("Contents missmatch at: 00001063H  (Flash=" +
                      fmt::format("{:02X}H  Required={:02X}H) !", ranges_[0].bytes[0x63] ^ 1,
                                  ranges_[0].bytes[0x63])))
      << AllLines();
  EXPECT_FALSE(HasLine("Contents missmatch at: 00001064H  (Flash=" +
                       fmt::format("{:02X}H  Required={:02X}H) !", ranges_[0].bytes[0x64] ^ 1,
                                   ranges_[0].bytes[0x64])));
  EXPECT_EQ(lines.back(), "Too many errors to display !") << AllLines();
}

// Two table entries both claim 0x18000-0x1FFFF: the download refuses to choose.
TEST_F(FlashDownloadTest, OverlappingAlgorithmsAreRefusedAtTheFirstSharedAddress) {
  Start(fmt::format("-FN2 -FF0a -FS00 -FL020000 -FP0({}) -FF1b -FS118000 -FL110000 -FP1({})",
                    NVKIT_FIXTURE_ALGO, NVKIT_FIXTURE_ALGO));
  SetRanges({{0x18100, Pattern(0x100, 3)}});
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(sim_->BoxTexts(),
            std::vector<std::string>{"Overlapping of Algorithms at Address 00018100H."});
  EXPECT_TRUE(HasLine("Erase Failed!")) << AllLines();
  ExpectFlash(canary_);
}

TEST_F(FlashDownloadTest, AlgorithmReportingFailureFailsTheProgramming) {
  // Without erase, programming over the canary needs 0 bits turned into 1s: ProgramPage fails.
  Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO6");
  SetRanges({{0x0000, Pattern(0x200, 0)}});
  EXPECT_EQ(Download(), 1);
  EXPECT_TRUE(HasLine("Programming Failed!")) << AllLines();
  EXPECT_FALSE(HasLine("Verify OK."));
}

// Pages go out while the page before is being programmed: a page that fails still stops
// everything after it, whether its result is read beside the next page's transfer or not.
TEST_F(FlashDownloadTest, PageThatFailsStopsEveryPageAfterIt) {
  for (const bool besideRoutine : {true, false}) {
    SCOPED_TRACE(besideRoutine ? "beside the routine" : "page after page");
    SimulatorSetup setup;
    setup.writesBesideRoutine = besideRoutine;
    Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO6", setup);  // program and verify, no erase
    // Four blank pages, then the canary: programming over it needs 0 bits turned into 1s.
    ASSERT_TRUE(sim_->Target().LoadFlash(0, std::vector<uint8_t>(0x800, 0xFF)));
    SetRanges({{0x0000, Pattern(0x1000, 9)}});
    EXPECT_EQ(Download(), 1);
    EXPECT_EQ(LineAfter("Programming Failed!"), "page 0x00000800: ProgramPage returned 1")
        << AllLines();
    EXPECT_FALSE(HasLine("Verify OK.")) << AllLines();
    const std::vector<uint8_t> flash = Flash();
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 0x800, ranges_[0].bytes.begin()));
    EXPECT_TRUE(std::equal(flash.begin() + 0xA00, flash.end(), canary_.begin() + 0xA00));
    // The algorithm answered: the link is sound and the session goes on.
    EXPECT_EQ(sim_->SessionClosedMessages(), 0);
  }
}

TEST_F(FlashDownloadTest, MissingAlgorithmFileShowsItsBoxAndProgramsNothing) {
  Start(TableText(std::string(NVKIT_FIXTURE_FLASH_DIR) + "/missing.flm"));
  SetRanges(SparseImage());
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(sim_->BoxTexts(), std::vector<std::string>{"Cannot Load Flash Device Description !"});
  EXPECT_TRUE(HasLine("Erase Failed!")) << AllLines();
  ExpectFlash(canary_);
}

TEST_F(FlashDownloadTest, MalformedAlgorithmFileProgramsNothing) {
  Start(TableText(NVKIT_FIXTURE_ALGO_BAD_SECTORS));
  SetRanges(SparseImage());
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(sim_->BoxTexts(), std::vector<std::string>{"Sector (1): Not Consistent"});
  ExpectFlash(canary_);
}

TEST_F(FlashDownloadTest, NoOperationSelectedWarnsAndSucceeds) {
  Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO0");
  SetRanges(SparseImage());
  EXPECT_EQ(Download(), 0);
  EXPECT_EQ(sim_->BoxTexts(), std::vector<std::string>{"No Flash Operation Selected."});
  ExpectFlash(canary_);
}

TEST_F(FlashDownloadTest, ResetAndRunStartsTheApplication) {
  Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO15");
  SetRanges(SparseImage());
  EXPECT_EQ(Download(), 0) << AllLines();
  EXPECT_TRUE(HasLine("Application running ...\n")) << AllLines();
  EXPECT_FALSE(sim_->Target().IsHalted());
}

// The image is in flash and verified, but the application was not started: the download fails
// and says why, on the line the host shows.
TEST_F(FlashDownloadTest, FailedResetAndRunFailsTheDownloadWithItsCause) {
  const struct {
    const char* name;
    BusFault fault;
    uint16_t command;
    const char* cause;
  } cases[] = {{"go refused",
                {"Refuse", sim::ReportKind::Output, sim::FaultAction::Refuse},
                0x800A,
                "Reset and run failed: go (0x800A): output report not accepted (0 of 65 bytes)"},
               {"reset reply corrupted",
                {"Corrupt", sim::ReportKind::Input, sim::FaultAction::Corrupt},
                0x8002,
                "Reset and run failed: halt-reset (0x8002): adapter status 254"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO15");
    SetRanges(SparseImage());
    sim_->AddCommandFault(c.fault, c.command);
    EXPECT_EQ(Download(), 1) << AllLines();
    EXPECT_TRUE(HasLine("Verify OK.")) << AllLines();
    EXPECT_TRUE(HasLine(c.cause)) << AllLines();
    EXPECT_FALSE(HasLine("Application running ...\n")) << AllLines();
    EXPECT_GE(sim_->SessionClosedMessages(), 1);
    ExpectFlash(Expected());
  }
}

TEST_F(FlashDownloadTest, SkipUnchangedLeavesEqualSectorsAlone) {
  Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO39");  // erase, program, verify, skip unchanged
  SetRanges(SparseImage());
  ASSERT_EQ(Download(), 0) << AllLines();
  sim_->Recorder().Clear();
  ASSERT_EQ(Download(), 0) << AllLines();
  EXPECT_TRUE(HasLine("Unchanged sectors skipped: 7 of 7")) << AllLines();
  ExpectFlash(Expected());
  // One changed byte: only its sector is erased and programmed again.
  ranges_[3].bytes[0x800] ^= 0xFF;
  SetRanges(ranges_);
  ASSERT_EQ(Download(), 0) << AllLines();
  EXPECT_TRUE(HasLine("Unchanged sectors skipped: 6 of 7")) << AllLines();
  ExpectFlash(Expected());
}

// Every kind of bus fault at each phase: the download fails (never a false success), ends within
// the reply time-outs, closes the session, and the next download on a new connection succeeds.
struct FaultCase {
  const char* name;
  std::function<bool(const AgProgress&, const std::string& phase)> at;  // true: arm it now
  uint32_t nthReport;  // the report hit, counted from the moment it is armed
  int32_t result;
};

class FlashFaultTest : public FlashDownloadTest,
                       public ::testing::WithParamInterface<std::tuple<FaultCase, BusFault>> {};

bool Opened(const AgProgress& progress, const char* label) {
  return progress.job == AG_PROGRESS_OPEN && std::string(progress.label) == label;
}

bool Shows(const AgProgress& progress, const std::string& phase, const char* label) {
  return progress.job == AG_PROGRESS_SHOW_LINE && phase == label;
}

TEST_P(FlashFaultTest, FailsClosesAndTheNextDownloadWorks) {
  const auto& [cell, fault] = GetParam();
  // Blank check first (0x40), so that the blank-check cell meets its routine.
  Start(TableText(NVKIT_FIXTURE_ALGO) + " -FO79");
  SetRanges(SparseImage());
  std::string phase;
  bool armed = false;
  hook_ = [&, &cell = cell, &fault = fault](const AgProgress& progress) {
    if (progress.job == AG_PROGRESS_OPEN) phase = progress.label;
    if (!armed && cell.at(progress, phase)) {
      armed = true;
      sim_->AddFault(fault, cell.nthReport);
    }
  };
  const int32_t result = Download();
  EXPECT_TRUE(armed);
  if (fault.action == sim::FaultAction::Corrupt) {
    // A corrupted reply is a wrong answer on a sound link: the step it misleads fails with its
    // own line, or the download goes on and its verify must then prove the flash right.
    if (result == 0) {
      EXPECT_TRUE(HasLine("Verify OK.")) << AllLines();
      ExpectFlash(Expected());
    } else {
      EXPECT_FALSE(HasLine("Application running ...\n"));
      EXPECT_FALSE(sim_->BoxTexts().empty() && sim_->Lines().empty());
    }
  } else {
    EXPECT_EQ(result, cell.result) << AllLines();
    EXPECT_GE(sim_->SessionClosedMessages(), 1);
    // The user is told: the failing step's box, or (a reset names no step) the pending status.
    EXPECT_TRUE(!sim_->BoxTexts().empty() || HasLine("Internal DLL Error\n")) << AllLines();
    EXPECT_FALSE(HasLine("Application running ...\n"));
  }

  hook_ = nullptr;
  sim_->Bus().ClearFaults();
  sim_->ClearBoxes();
  ASSERT_EQ(sim_->Connect(), 0);
  EXPECT_EQ(Download(), 0) << AllLines();
  EXPECT_TRUE(HasLine("Application running ...\n"));
  ExpectFlash(Expected());
}

const FaultCase kFlashPhases[] = {
    // A sector's line comes right before its blank check; the canary makes it not blank,
    // so the erase follows as the next command.
    FaultCase{
        "BlankCheck",
        [](const AgProgress& p, const std::string& phase) { return Shows(p, phase, "Erase: "); }, 1,
        1},
    FaultCase{
        "EraseSector",
        [](const AgProgress& p, const std::string& phase) { return Shows(p, phase, "Erase: "); }, 2,
        1},
    FaultCase{"LoadingTheAlgorithm",
              [](const AgProgress& p, const std::string&) { return Opened(p, "Program: "); }, 1, 1},
    // The page at 0x2400 is full as soon as it is put: its buffer write comes next.
    FaultCase{"PageAt2400",
              [](const AgProgress& p, const std::string&) {
                return p.job == AG_PROGRESS_SHOW_LINE && std::string(p.line) == "00002400H";
              },
              1, 1},
    // The same page while the pages before it are in the pipeline: the second report after it
    // is a continuation of the page's data, or a reply read meanwhile (a buffer's status or the
    // ProgramPage result of the page before).
    FaultCase{"ProgramPageBesideTheNextPage",
              [](const AgProgress& p, const std::string&) {
                return p.job == AG_PROGRESS_SHOW_LINE && std::string(p.line) == "00002400H";
              },
              2, 1},
    FaultCase{"Verify",
              [](const AgProgress& p, const std::string& phase) {
                return Shows(p, phase, "Verify: ") && std::string(p.line).ends_with("%");
              },
              1, 1},
    // Verify's indicator closes after its UnInit; the reset comes next. The image is in flash,
    // but a download whose application did not start has failed.
    FaultCase{"ResetAndRun",
              [](const AgProgress& p, const std::string& phase) {
                return p.job == AG_PROGRESS_CLOSE && phase == "Verify: ";
              },
              1, 1}};

INSTANTIATE_TEST_SUITE_P(Phases, FlashFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFlashPhases),
                                            ::testing::ValuesIn(BusFaults())),
                         PhaseFaultName<FaultCase>);

}  // namespace
}  // namespace nvkit::e2e
