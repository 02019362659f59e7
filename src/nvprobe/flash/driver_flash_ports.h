// The flash loader's and engine's view of the driver: the port-operation table for the target,
// the IDE's hand-overs and the session for the host side. Port failures are recorded as the
// session's pending error and end the session, as every port failure does.
#pragma once

#include "flash/flash_host.h"
#include "flash/flash_target.h"
#include "link/overlapped_exchanges.h"

namespace nvkit::nvprobe {

class Driver;

class DriverFlashPorts final : public FlashTarget, public FlashHost {
 public:
  explicit DriverFlashPorts(Driver& driver);

  int ReadMemory(uint32_t address, uint8_t* data, uint32_t count) override;
  int WriteMemory(uint32_t address, const uint8_t* data, uint32_t count) override;
  int WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) override;
  int RunRoutine(const RgARMCM& registers, uint32_t timeoutMs) override;
  int RoutineResult(uint32_t& r0) override;
  LinkTrouble LastTrouble() override;
  bool WritesBesideRoutine() override;
  int StartRoutine(const RgARMCM& registers, uint32_t timeoutMs) override;
  int SendBlock(uint32_t address, const uint8_t* data, uint32_t count) override;
  int FinishRoutine(uint32_t& r0) override;
  int FinishBlock() override;

  void OutputLine(std::string_view text) override;
  void ShowMessage(std::string_view text, std::string_view caption, uint32_t style) override;
  void Progress(const AgProgress& progress) override;
  const AgDownloadRange* NextRange(const AgDownloadRange* previous) override;
  uint32_t Clock() override;
  std::string ExpandPath(const std::string& path) override;
  int ResetAndRun() override;
  void RecordError(uint32_t code) override;

 private:
  Driver& driver_;
  OverlappedExchanges overlapped_;
};

// `path` through the IDE's path expansion of `state` (unchanged when it offers none).
std::string ExpandIdePath(const AgDebugState* state, const std::string& path);
// AG_Init 0x0300 item 20: the download by the flash options; 0 done, 1 failed.
int32_t FlashDownload(Driver& driver);
// AG_MemAcc type 12: full chip erase; 0 done, 1 failed.
int32_t FullChipErase(Driver& driver);

}  // namespace nvkit::nvprobe
