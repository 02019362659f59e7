// A reporter in front of the run's reporter for one device: passes everything on and keeps the
// device's last word (the last message box or question, else the last log line), which names
// the step a failed device stopped at.
//
// Contract: used by the one worker of its device only.
#pragma once

#include <string>

#include "usbwriter/run/run_reporter.h"

namespace nvkit::usbwriter::run {

class LastWordReporter final : public RunReporter {
 public:
  explicit LastWordReporter(RunReporter& next) : next_(next) {}

  const std::string& LastWord() const { return lastMessage_.empty() ? lastLine_ : lastMessage_; }

  void Progress(int device, int percent) override { next_.Progress(device, percent); }
  void Status(int device, RunStatus status) override { next_.Status(device, status); }
  void Log(int device, const std::string& line) override {
    lastLine_ = line;
    next_.Log(device, line);
  }
  void Message(int device, const std::string& text, const std::string& caption) override {
    lastMessage_ = text;
    next_.Message(device, text, caption);
  }
  bool Ask(int device, const std::string& question, const std::string& caption) override {
    lastMessage_ = question;
    return next_.Ask(device, question, caption);
  }
  void DeviceStarted(int device) override { next_.DeviceStarted(device); }
  void DeviceFinished(int device, bool success) override { next_.DeviceFinished(device, success); }

 private:
  RunReporter& next_;
  std::string lastMessage_;
  std::string lastLine_;
};

}  // namespace nvkit::usbwriter::run
