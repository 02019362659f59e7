// `nvdebug gdbserver --port 0` as a child on the simulator's bus: started, its port read from
// the line it prints, and ended with SIGTERM like a user's Ctrl-C.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nvdebug_run.h"

namespace nvkit::e2e {

class GdbServerProcess {
 public:
  GdbServerProcess(const TempFolder& folder, std::vector<std::string> extraArguments = {});
  ~GdbServerProcess();
  GdbServerProcess(const GdbServerProcess&) = delete;
  GdbServerProcess& operator=(const GdbServerProcess&) = delete;

  // 0 when the server did not report a port (the test has failed then).
  uint16_t Port() const { return port_; }
  // Ends the server (SIGTERM) and returns how it ended and what it printed.
  RunResult Stop();

 private:
  StartedNvdebug run_;
  uint16_t port_ = 0;
  bool stopped_ = false;
};

// A connected TCP socket to 127.0.0.1:`port`, or -1.
int ConnectToPort(uint16_t port);

}  // namespace nvkit::e2e
