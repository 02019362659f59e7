// usbwriter-cli's face of a programming run: plain log lines, a progress bar per device on a
// terminal, questions answered by --yes/--no or at the terminal. With devices programmed at the
// same time, each device's lines are kept together and printed when it is done.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "usbwriter/run/run_reporter.h"

namespace nvkit::usbwriter::cli {

enum class AnswerPolicy { kAskTerminal, kYes, kNo };

class CliReporter final : public run::RunReporter {
 public:
  // `terminal`: draw progress bars; `keepApart`: hold each device's lines until it is done.
  CliReporter(std::FILE* out, AnswerPolicy answers, bool terminal, bool keepApart);

  void Progress(int device, int percent) override;
  void Status(int device, run::RunStatus status) override;
  void Log(int device, const std::string& line) override;
  void Message(int device, const std::string& text, const std::string& caption) override;
  bool Ask(int device, const std::string& question, const std::string& caption) override;
  void DeviceStarted(int device) override;
  void DeviceFinished(int device, bool success) override;

  // The last message box of the device, else its last log line: why it failed.
  std::string LastWord(int device) const;

 private:
  struct DeviceLines {
    int percent = 0;
    std::string status = "ISP Program";
    std::vector<std::string> held;
    std::string lastMessage;
    std::string lastLine;
    bool running = false;
  };
  void Emit(int device, const std::string& line);
  void ClearBar();
  void DrawBar();
  bool AnswerAtTerminal(const std::string& question);

  std::FILE* out_;
  AnswerPolicy answers_;
  bool terminal_;
  bool keepApart_;
  mutable std::mutex mutex_;
  std::map<int, DeviceLines> devices_;
  bool barShown_ = false;
};

}  // namespace nvkit::usbwriter::cli
