// The program's output on nvdebug's own streams: semihosting console output and RTT channels
// arrive from different threads and are written whole, in arrival order. Semihosting input comes
// from nvdebug's standard input; a wait for it ends when the run is being stopped.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "semihosting/semihosting_ports.h"

namespace nvkit::host {

// Up to `max` bytes of standard input, waiting until some arrive, the input ends or `stopFd` is
// readable; empty for the last two.
std::string ReadInputUnless(int stopFd, std::size_t max);

class ProgramOutput : public semihosting::Console {
 public:
  ProgramOutput();
  ~ProgramOutput() override;
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;

  void Write(semihosting::ConsoleStream stream, std::string_view bytes) override;
  // Empty, as at the end of the input, once StopInput() was called.
  std::string Read(std::size_t max) override;
  // Any thread: a read waiting for input returns now, and later ones at once.
  void StopInput();
  void Notice(std::string_view text) override;
  // RTT channel `channel`'s bytes: channel 0 as they are, others after "[N] " at each line start
  // when `prefixed`.
  void WriteChannel(std::size_t channel, std::string_view bytes, bool prefixed);

 private:
  std::mutex mutex_;
  std::map<std::size_t, bool> atLineStart_;
  int stopFd_;
};

}  // namespace nvkit::host
