// What the flash loader and engine need of the IDE and the session: output lines, message
// boxes, the progress indicator, the download ranges, the clock, path expansion, the target
// reset and the session's pending error. Called on the IDE's thread inside AG_Init.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace nvkit::nvprobe {

class FlashHost {
 public:
  virtual ~FlashHost() = default;
  virtual void OutputLine(std::string_view text) = 0;
  // A message box with the Windows style bits.
  virtual void ShowMessage(std::string_view text, std::string_view caption, uint32_t style) = 0;
  virtual void Progress(const AgProgress& progress) = 0;
  // The range after `previous` (the first for nullptr); length 0 ends the list.
  virtual const AgDownloadRange* NextRange(const AgDownloadRange* previous) = 0;
  // The IDE's target clock in Hz (0 when unknown).
  virtual uint32_t Clock() = 0;
  // The path through the IDE's path expansion (unchanged when it offers none).
  virtual std::string ExpandPath(const std::string& path) = 0;
  // Resets the target and lets it run; 0 on success, else a status code.
  virtual int ResetAndRun() = 0;
  virtual void RecordError(uint32_t code) = 0;
};

}  // namespace nvkit::nvprobe
