// The program's output on nvdebug's own streams: semihosting console output and RTT channels
// arrive from different threads and are written whole, in arrival order. Semihosting input comes
// from nvdebug's standard input.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "semihosting/semihosting_ports.h"

namespace nvkit::host {

class ProgramOutput : public semihosting::Console {
 public:
  void Write(semihosting::ConsoleStream stream, std::string_view bytes) override;
  std::string Read(std::size_t max) override;
  void Notice(std::string_view text) override;
  // RTT channel `channel`'s bytes: channel 0 as they are, others after "[N] " at each line start
  // when `prefixed`.
  void WriteChannel(std::size_t channel, std::string_view bytes, bool prefixed);

 private:
  std::mutex mutex_;
  std::map<std::size_t, bool> atLineStart_;
};

}  // namespace nvkit::host
