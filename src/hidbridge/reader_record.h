// A reader record: a device handle of its own for one monitor, and the monitor thread that
// forwards every input report to the registered window as a copy-data message. Its calls may
// come from any thread; they are serialised by the record's own mutex (which the monitor thread
// never takes, so stopping it cannot wait on itself).
#pragma once

#include <nvkit/window.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/hid/hid_device.h"

namespace nvkit::hidbridge {

class ReaderRecord {
 public:
  // `tag` marks this monitor's copy-data messages; `window` is read at every report.
  ReaderRecord(uintptr_t tag, const std::atomic<HWND>& window) : tag_(tag), window_(window) {}
  ~ReaderRecord() { Clear(); }
  ReaderRecord(const ReaderRecord&) = delete;
  ReaderRecord& operator=(const ReaderRecord&) = delete;

  // Takes a device's path and input report length and opens the device if not open yet.
  bool Bind(const std::string& path, uint32_t readLength);
  uint32_t ReadLength() const;
  std::string Path() const;

  // Starts the monitor thread unless one runs; false if it cannot be started.
  bool StartMonitor();
  bool MonitorRunning() const { return running_.load(); }
  // Stops the monitor thread and closes the device handle.
  void StopMonitor();
  // StopMonitor, then forgets path and length.
  void Clear();

 private:
  void StopMonitorLocked();
  void Monitor();
  void Forward(const uint8_t* report, std::size_t length) const;

  mutable std::mutex mutex_;  // guards everything below but the flags
  const uintptr_t tag_;
  const std::atomic<HWND>& window_;
  uint32_t readLength_ = 0;
  std::string path_;
  std::unique_ptr<platform::hid::Device> device_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
};

}  // namespace nvkit::hidbridge
