// usbwriter-cli program: the production-line run of the same core the GUI uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "usbwriter/cli/cli_commands.h"
#include "usbwriter/cli/cli_reporter.h"

namespace nvkit::usbwriter::cli {

struct ProgramOptions {
  uint16_t vendorId = 0;
  std::string chip;
  std::string file;
  std::optional<uint16_t> productId;  // nothing: the chip type's
  std::string password;
  int codeSecurity = 0;
  std::string rollingCode;  // settings file; empty: no rolling code
  std::string ledger;       // sqlite:PATH or postgresql://...; empty: the settings file's
  std::string station;      // name in the ledger; empty: the host name
  std::string devices = "all";
  AnswerPolicy answers = AnswerPolicy::kAskTerminal;
  bool parallel = false;
};

// Loads the image, finds the devices, programs the chosen ones; one result line per device and
// a summary. 0 only when every chosen device was programmed and verified.
int Program(const ProgramOptions& options, std::FILE* out);

// "all" (every device found) or indexes "0,2,..." below `found`; nothing, with the reason, else.
std::optional<int> DeviceMaskOf(const std::string& text, int found, std::string& error);

}  // namespace nvkit::usbwriter::cli
