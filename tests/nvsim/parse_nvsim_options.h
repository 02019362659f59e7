// nvsim's options parsed from an argument list, as the program parses its command line.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "sim/nvsim/nvsim_options.h"

namespace nvkit::sim::nvsim {

inline NvsimOptions Parse(std::vector<std::string> arguments) {
  CLI::App app;
  NvsimOptions options;
  AddOptions(app, options);
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them back to front
  app.parse(arguments);
  return options;
}

}  // namespace nvkit::sim::nvsim
