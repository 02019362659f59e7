#include "hidbridge/reader_record.h"

#include <system_error>
#include <vector>

#include "platform/window_messages.h"

namespace nvkit::hidbridge {
namespace {

// The monitor waits for a report in slices this long, so a stop request ends it promptly.
constexpr uint32_t kMonitorSliceMs = 20;

}  // namespace

bool ReaderRecord::Bind(const std::string& path, uint32_t readLength) {
  std::lock_guard lock(mutex_);
  if (path_ != path) device_.reset();
  path_ = path;
  readLength_ = readLength;
  if (!device_) device_ = platform::hid::Open(path_);
  return device_ != nullptr;
}

uint32_t ReaderRecord::ReadLength() const {
  std::lock_guard lock(mutex_);
  return readLength_;
}

std::string ReaderRecord::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool ReaderRecord::StartMonitor() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable() && running_) return true;
  if (thread_.joinable()) thread_.join();  // ended on its own (device gone)
  if (!device_ || readLength_ == 0) return false;
  stopRequested_ = false;
  running_ = true;
  try {
    thread_ = std::thread([this] { Monitor(); });
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

void ReaderRecord::StopMonitor() {
  std::lock_guard lock(mutex_);
  StopMonitorLocked();
}

void ReaderRecord::StopMonitorLocked() {
  stopRequested_ = true;
  // The thread ends within one read slice, or once the window has taken a report it is
  // delivering synchronously; it cannot be cut off safely, so it is waited for.
  if (thread_.joinable()) thread_.join();
  running_ = false;
  device_.reset();
}

void ReaderRecord::Clear() {
  std::lock_guard lock(mutex_);
  StopMonitorLocked();
  path_.clear();
  readLength_ = 0;
}

void ReaderRecord::Monitor() {
  std::vector<uint8_t> report(readLength_);
  while (!stopRequested_) {
    const auto result = device_->Read(report, kMonitorSliceMs);
    if (result.status == platform::hid::ReadStatus::TimedOut) continue;
    if (result.status == platform::hid::ReadStatus::Failed) break;
    if (!stopRequested_) Forward(report.data(), result.length);
  }
  running_ = false;
}

void ReaderRecord::Forward(const uint8_t* report, std::size_t length) const {
  const HWND window = window_.load();
  if (!window || length == 0) return;
  const NvCopyData data{tag_, static_cast<uint32_t>(length - 1), report + 1};
  platform::SendMessage(window, NV_WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

}  // namespace nvkit::hidbridge
