// Dialogs may be asked for by a host that runs no Qt application of its own (nvdebug, a GDB
// server, the IDE stand-in of a test). The guard makes one for the dialog's lifetime and leaves
// a host's own application alone.
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace nvkit::dialogs {

class ApplicationGuard {
 public:
  ApplicationGuard();
  ~ApplicationGuard();
  ApplicationGuard(const ApplicationGuard&) = delete;
  ApplicationGuard& operator=(const ApplicationGuard&) = delete;

  // False, with Error() saying why, when no widget can be made in this process.
  bool Ready() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  std::unique_ptr<QApplication> owned_;
  std::string error_;
};

}  // namespace nvkit::dialogs
