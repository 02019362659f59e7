// How a programming run reports: progress, status text, log lines, message boxes and questions,
// per device. The GUI and usbwriter-cli each implement it; the run knows nothing else of them.
//
// Contract: calls come from the run's worker thread, or from one worker per device when devices
// are programmed at the same time; implementations used that way serialise themselves. Ask
// blocks until answered. `device` is the index in the device table, or kWholeRun.
#pragma once

#include <string>
#include <string_view>

namespace nvkit::usbwriter::run {

// The status texts of the run, by their status code.
enum class RunStatus : int {
  kChipErasing = 0,
  kProgramming = 1,
  kIspProgram = 2,
  kDataVerifying = 3,
};

std::string_view RunStatusText(RunStatus status);

class RunReporter {
 public:
  static constexpr int kWholeRun = -1;

  virtual ~RunReporter() = default;
  virtual void Progress(int device, int percent) = 0;
  virtual void Status(int device, RunStatus status) = 0;
  virtual void Log(int device, const std::string& line) = 0;
  // A message box with an OK button.
  virtual void Message(int device, const std::string& text, const std::string& caption) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool Ask(int device, const std::string& question, const std::string& caption) = 0;
  virtual void DeviceStarted(int device) = 0;
  virtual void DeviceFinished(int device, bool success) = 0;
};

}  // namespace nvkit::usbwriter::run
