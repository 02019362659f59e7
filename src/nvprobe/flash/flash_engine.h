// The flash download (AG_Init group 0x0300 item 20): erases, programs and verifies the IDE's
// download ranges through the algorithms of the table, each loaded when the ranges reach it,
// then resets the target and lets it run, as the flash options say. It reports progress and one
// result line per operation. An engine lives for one download.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "flash/download_plan.h"
#include "flash/flash_failure.h"
#include "flash/flash_host.h"
#include "flash/flash_loader.h"
#include "flash/flash_target.h"
#include "flash/page_pipeline.h"
#include "options/driver_options.h"

namespace nvkit::nvprobe {

// flashOptions bit beyond the IDE's: before erasing a sector, compare its CRC on the target
// with the download's and leave unchanged sectors alone (no erase, no program).
inline constexpr uint32_t kFlashSkipUnchanged = 0x20;
// flashOptions bit beyond the IDE's: blank-check each sector before erasing it and leave blank
// ones alone. Off by default: a blank check costs a routine call on every sector that is about
// to be erased anyway, while erasing a blank sector does no harm.
inline constexpr uint32_t kFlashBlankCheckFirst = 0x40;

// The line that starts a failed reset and run after the download; the cause follows it.
inline constexpr const char* kResetAndRunFailed = "Reset and run failed: ";

// Function codes handed to Init and UnInit.
enum FlashFunction : uint32_t { kFunctionErase = 1, kFunctionProgram = 2, kFunctionVerify = 3 };

// How long the engine waits for a routine's end: the algorithm's time-out for it (for a chip
// erase the erase time-out once per sector), never less than the adapter's reply time-out and
// never more than this ceiling: real chips erase a whole chip in 1 to 40 s, and a routine that
// never ends must not hold the IDE for hours.
inline constexpr uint32_t kRoutineWaitCeilingMs = 120000;

class FlashEngine {
 public:
  FlashEngine(FlashTarget& target, FlashHost& host, const DriverOptions& options);

  // 0 done, 1 failed. A download that left part of the image unprogrammed (no algorithm for
  // it) runs its phases for the rest and then fails; so does one whose reset and run failed.
  int FlashDownload();
  int EraseRanges();
  int EraseFullChip();
  int ProgramRanges();
  int VerifyRanges();
  int ResetAndRun();

  // The first step that failed in this engine's life.
  const FlashFailure& Failure() const { return failure_; }

 private:
  enum class PartResult { kDone, kFailed, kAbort };
  struct Operation;
  // One call of an algorithm function: which, where it works, how long it may take.
  struct Routine {
    const char* name;
    uint32_t address;
    FlashPlace place{};
    uint32_t algorithmTimeoutMs = 0;  // 0: the adapter's reply time-out bounds it
  };
  using PartWork = PartResult (FlashEngine::*)(DownloadRange part);

  // Runs the routine; its R0 in `r0`.
  FlashFailure Call(const Routine& routine, std::initializer_list<uint32_t> arguments,
                    uint32_t& r0);
  // The same for a routine whose result 0 means success.
  FlashFailure CallExpectingZero(const Routine& routine, std::initializer_list<uint32_t> arguments);
  void SetCallRegisters(const Routine& routine, std::initializer_list<uint32_t> arguments);
  static uint32_t WaitFor(const Routine& routine);
  FlashFailure NotRun(const Routine& routine) const;
  // The routine's exchange failed with `status`: the link is lost, the failure recorded.
  FlashFailure RoutineLost(const Routine& routine, int status, uint32_t waitMs);
  // A routine whose result 0 means success ended with `r0`.
  FlashFailure Returned(const Routine& routine, uint32_t r0) const;
  // Keeps the first failure for the report; true when `failure` is one.
  bool Record(const FlashFailure& failure);
  void ShowFailure(const char* fixedLine);

  int Walk(const Operation& operation, std::vector<DownloadRange> ranges, PartWork work);
  int WalkChanged(const Operation& operation, PartWork work);
  int WalkRanges(const Operation& operation, std::vector<DownloadRange> ranges, PartWork work,
                 uint32_t& status);
  void LoseTarget(int status);
  AlgorithmLookup FindAlgorithm(uint32_t address, uint32_t length);
  FlashFailure SwitchTo(int index, uint32_t function);
  FlashFailure EndAlgorithm(uint32_t function);
  FlashFailure FlushPending();
  std::vector<DownloadRange> FetchRanges();

  PartResult EraseSectors(DownloadRange part);
  FlashFailure EraseSectorsIn(uint32_t address, uint32_t length);
  FlashFailure EraseOneSector(const SectorSpan& sector);
  bool SectorUnchanged(const SectorSpan& sector);
  PartResult ProgramData(DownloadRange part);
  FlashFailure FlushPage(uint32_t pageAddress, uint32_t fillEnd);
  Routine ProgramPageRoutine(uint32_t pageAddress) const;
  FlashFailure WriteBuffer(const uint8_t* data, uint32_t count, FlashPlace place);
  FlashFailure BufferLost(int status, FlashPlace place);
  void ResetPipeline();
  FlashFailure FailureOf(const PagePipeline::Outcome& outcome);
  FlashFailure FinishProgramming();
  PartResult VerifyByCrc(DownloadRange part);
  PartResult VerifyByReadBack(DownloadRange part);
  FlashFailure EraseEntry(int index);
  // The algorithm's erase time-out once per sector of the entry.
  uint32_t ChipEraseTimeoutMs(const FlashAlgoEntry& entry) const;

  void OpenProgress(const char* label);
  void SetPosition(int percent);
  void SetPosition();
  void ShowLine(const std::string& text);
  void CloseProgress();
  void AddDone(uint32_t bytes);

  FlashTarget& target_;
  FlashHost& host_;
  const DriverOptions& options_;
  FlashLoader loader_;
  RgARMCM registers_{};
  bool targetLost_ = false;
  FlashPhase phase_ = FlashPhase::kErase;
  FlashFailure failure_;
  // Some of the image had no algorithm: the phases go on for the rest, the download fails.
  bool partial_ = false;
  int current_ = -1;
  bool quiet_ = false;
  uint64_t progressTotal_ = 0;
  uint64_t progressDone_ = 0;
  PageAssembler pages_;
  // Pages go through the pipeline: each is sent while the one before is programmed.
  bool overlapped_ = false;
  PagePipeline pipeline_;
  SectorSpan lastErased_{};
  uint32_t mismatches_ = 0;
  // Smart re-flash: all ranges of the download, and the sectors found unchanged.
  bool skipUnchanged_ = false;
  bool blankCheckFirst_ = false;
  std::vector<DownloadRange> allRanges_;
  std::vector<SectorSpan> unchanged_;
  uint32_t sectorsChecked_ = 0;
};

}  // namespace nvkit::nvprobe
