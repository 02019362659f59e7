// The driver options text for one `nvdebug flash` run: the flash options word with the command
// line's choices applied, and the simulated chip's algorithm when the text names none.
#pragma once

#include <string>

namespace nvkit::host {

struct FlashChoices {
  std::string erase;  // "chip", "sectors", "none", or empty: as the options say
  bool noVerify = false;
  bool run = false;
  bool skipUnchanged = false;
  bool blankCheck = false;
};

// The simulated chip's algorithm, found by the driver's default rule: <driver folder>/../flash/.
inline constexpr const char* kSimulatedChipAlgorithm = "nvfc128";

std::string FlashRunOptions(const std::string& base, const FlashChoices& choices);
// `base` with the simulated chip's algorithm when it names no algorithm: what a download with
// these options programs, so the settings sheet shows it too.
std::string WithDefaultAlgorithm(const std::string& base);

}  // namespace nvkit::host
