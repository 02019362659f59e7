// What an 8051 command handler works with, and the shape of a handler.
#pragma once

#include <functional>
#include <string>

#include "sim/mcs51/mcs51_target.h"
#include "sim/probe/reply_channel.h"
#include "sim/probe51/probe51_config.h"
#include "sim/probe51/wire51.h"

namespace nvkit::sim::probe51 {

struct Probe51State {
  bool connected = false;
};

struct Command51Context {
  const Probe51Config& config;
  Probe51State& state;
  mcs51::Mcs51Target& target;
  probe::ReplyChannel& reply;
  // Runs `work` on the probe's worker thread: a command the chip takes long over (a chip erase)
  // is taken at once, as the adapter takes its report, and answered when the chip is done.
  std::function<void(std::function<void()> work)> later;

  void Send(const Reply51& report) { reply.Send(report.All()); }
};

// Carries out one command and sends its reply; returns the log text (decoded request and
// outcome).
using Command51Handler = std::string (*)(Command51Context& context, const Request51& request);

}  // namespace nvkit::sim::probe51
