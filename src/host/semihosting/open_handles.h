// The handles a target program holds through SYS_OPEN: the console (":tt"), the feature file
// (":semihosting-features") and host files. Handle numbers start at 1; 0 and -1 are never given.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "semihosting/semihosting_ports.h"

namespace nvkit::host::semihosting {

struct OpenHandle {
  enum class Kind { kConsoleIn, kConsoleOut, kConsoleErr, kFeatures, kFile };
  Kind kind = Kind::kConsoleOut;
  int fd = -1;               // kFile
  std::size_t position = 0;  // kFeatures
};

class OpenHandles {
 public:
  OpenHandles() = default;
  ~OpenHandles();
  OpenHandles(const OpenHandles&) = delete;
  OpenHandles& operator=(const OpenHandles&) = delete;

  uint32_t Add(OpenHandle handle);
  OpenHandle* Find(uint32_t number);
  // Closes the host file behind it; false for an unknown handle.
  bool Close(uint32_t number);

 private:
  std::map<uint32_t, OpenHandle> handles_;
  uint32_t next_ = 1;
};

// The feature file's bytes: the magic "SHFB" and one byte of feature bits (SYS_EXIT_EXTENDED,
// stdout and stderr as separate ":tt" handles).
inline constexpr char kFeatureFile[] = {'S', 'H', 'F', 'B', 0x03};
inline constexpr const char* kFeatureFileName = ":semihosting-features";
inline constexpr const char* kConsoleName = ":tt";

// The console handle SYS_OPEN(":tt", mode) names: modes 0-3 read, 4-7 write, 8-11 append
// (the error stream).
OpenHandle::Kind ConsoleKind(uint32_t mode);
// open(2) flags for a SYS_OPEN mode (0-11, fopen's r rb r+ r+b w wb w+ w+b a ab a+ a+b); none
// for a mode out of range.
std::optional<int> OpenFlags(uint32_t mode);

}  // namespace nvkit::host::semihosting
