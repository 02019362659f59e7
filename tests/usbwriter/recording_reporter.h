// A run reporter for tests: keeps every line, box, question and progress value per device and
// answers questions from a queue (No when it is empty).
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "usbwriter/run/run_reporter.h"

namespace nvkit::test {

class RecordingReporter final : public usbwriter::run::RunReporter {
 public:
  struct Device {
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<int> progress;
    std::vector<std::string> statuses;
    int started = 0;
    int finished = 0;
  };

  void QueueAnswer(bool yes);
  void Progress(int device, int percent) override;
  void Status(int device, usbwriter::run::RunStatus status) override;
  void Log(int device, const std::string& line) override;
  void Message(int device, const std::string& text, const std::string& caption) override;
  bool Ask(int device, const std::string& question, const std::string& caption) override;
  void DeviceStarted(int device) override;
  void DeviceFinished(int device, bool success) override;

  Device Of(int device) const;
  bool Logged(int device, const std::string& line) const;

 private:
  mutable std::mutex mutex_;
  std::map<int, Device> devices_;
  std::deque<bool> answers_;
};

}  // namespace nvkit::test
