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
#include "flash/flash_host.h"
#include "flash/flash_loader.h"
#include "flash/flash_target.h"
#include "options/driver_options.h"

namespace nvkit::nvprobe {

// flashOptions bit beyond the IDE's: before erasing a sector, compare its CRC on the target
// with the download's and leave unchanged sectors alone (no erase, no program).
inline constexpr uint32_t kFlashSkipUnchanged = 0x20;

// Function codes handed to Init and UnInit.
enum FlashFunction : uint32_t { kFunctionErase = 1, kFunctionProgram = 2, kFunctionVerify = 3 };

class FlashEngine {
 public:
  FlashEngine(FlashTarget& target, FlashHost& host, const DriverOptions& options);

  // 0 done, 1 failed.
  int FlashDownload();
  int EraseRanges();
  int EraseFullChip();
  int ProgramRanges();
  int VerifyRanges();
  int ResetAndRun();

  // The algorithm's function at `address` with R0.. from `arguments`; its R0, or 1 when the
  // call could not be carried out (then CallFailed() is true).
  uint32_t CallAlgorithm(uint32_t address, std::initializer_list<uint32_t> arguments);
  bool CallFailed() const { return callFailed_; }

 private:
  enum class PartResult { kDone, kFailed, kAbort };
  struct Operation;
  using PartWork = PartResult (FlashEngine::*)(DownloadRange part);

  int Walk(const Operation& operation, std::vector<DownloadRange> ranges, PartWork work);
  int WalkChanged(const Operation& operation, PartWork work);
  int WalkRanges(const Operation& operation, std::vector<DownloadRange> ranges, PartWork work,
                 uint32_t& status);
  void LoseTarget(int status);
  AlgorithmLookup FindAlgorithm(uint32_t address, uint32_t length);
  bool SwitchTo(int index, uint32_t function);
  bool EndAlgorithm(uint32_t function);
  bool FlushPending();
  std::vector<DownloadRange> FetchRanges();

  PartResult EraseSectors(DownloadRange part);
  bool EraseSectorsIn(uint32_t address, uint32_t length);
  bool EraseOneSector(const SectorSpan& sector);
  bool SectorUnchanged(const SectorSpan& sector);
  PartResult ProgramData(DownloadRange part);
  bool FlushPage(uint32_t pageAddress, uint32_t fillEnd);
  bool WriteBuffer(const uint8_t* data, uint32_t count);
  PartResult VerifyPart(DownloadRange part);
  PartResult VerifyByFunction(DownloadRange part);
  PartResult VerifyByCrc(DownloadRange part);
  PartResult VerifyByReadBack(DownloadRange part);
  bool EraseEntry(int index);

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
  bool callFailed_ = false;
  bool targetLost_ = false;
  int current_ = -1;
  bool quiet_ = false;
  uint64_t progressTotal_ = 0;
  uint64_t progressDone_ = 0;
  PageAssembler pages_;
  SectorSpan lastErased_{};
  uint32_t mismatches_ = 0;
  // Smart re-flash: all ranges of the download, and the sectors found unchanged.
  bool skipUnchanged_ = false;
  std::vector<DownloadRange> allRanges_;
  std::vector<SectorSpan> unchanged_;
  uint32_t sectorsChecked_ = 0;
};

}  // namespace nvkit::nvprobe
