/*
 * Records each reporter callback into a per-device Device entry of a std::map, and answers Ask
 * from a queue that QueueAnswer fills. Every method takes the one mutex, so reports from a run and
 * reads by a test cannot corrupt the map or the queue. Of hands out a copy made under that lock,
 * and Logged searches that copy.
 */
#include "usbwriter/recording_reporter.h"

#include <algorithm>

namespace nvkit::test {

void RecordingReporter::QueueAnswer(bool yes) {
  std::lock_guard lock(mutex_);
  answers_.push_back(yes);
}

void RecordingReporter::Progress(int device, int percent) {
  std::lock_guard lock(mutex_);
  // devices_[device] creates an empty entry the first time a device reports, so no DeviceStarted
  // call is needed beforehand.
  devices_[device].progress.push_back(percent);
}

void RecordingReporter::Status(int device, usbwriter::run::RunStatus status) {
  std::lock_guard lock(mutex_);
  devices_[device].statuses.emplace_back(usbwriter::run::RunStatusText(status));
}

void RecordingReporter::Log(int device, const std::string& line) {
  std::lock_guard lock(mutex_);
  devices_[device].lines.push_back(line);
}

void RecordingReporter::Message(int device, const std::string& text, const std::string&) {
  std::lock_guard lock(mutex_);
  devices_[device].messages.push_back(text);
}

// The question is recorded even when the queue is empty and the answer is No.
bool RecordingReporter::Ask(int device, const std::string& question, const std::string&) {
  std::lock_guard lock(mutex_);
  devices_[device].questions.push_back(question);
  if (answers_.empty()) return false;
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes;
}

void RecordingReporter::DeviceStarted(int device) {
  std::lock_guard lock(mutex_);
  ++devices_[device].started;
}

void RecordingReporter::DeviceFinished(int device, bool) {
  std::lock_guard lock(mutex_);
  ++devices_[device].finished;
}

// Returns a copy, so the caller reads it after the lock is released. A device that never reported
// gives an empty Device.
RecordingReporter::Device RecordingReporter::Of(int device) const {
  std::lock_guard lock(mutex_);
  const auto found = devices_.find(device);
  return found == devices_.end() ? Device{} : found->second;
}

bool RecordingReporter::Logged(int device, const std::string& line) const {
  // Matches whole lines only; a line merely containing the text does not count.
  const Device d = Of(device);
  return std::find(d.lines.begin(), d.lines.end(), line) != d.lines.end();
}

}  // namespace nvkit::test
