// Where nvdebug looks for the RTT control block: the ELF symbol `_SEGGER_RTT` of the program
// file, else a scan of --rtt-scan START:SIZE (default: the simulated chip's 16 KiB of RAM at
// 0x20000000). A program file without the symbol has no RTT.
#pragma once

#include <optional>
#include <string>

#include "rtt/rtt_poller.h"

namespace CLI {
class App;
}

namespace nvkit::host {

struct RttArguments {
  std::string scan;  // START:SIZE, empty: the default range
};

void AddRttLocationOptions(CLI::App& command, RttArguments& arguments);

// The poller's settings: the block's address from `elfPath`'s symbols, else the scan. Nothing
// when `elfPath` names an ELF file without the symbol and no --rtt-scan asks for a scan.
std::optional<rtt::PollerSettings> PollerSettingsOf(const RttArguments& arguments,
                                                    const std::string& elfPath);

// START:SIZE as a range; nothing when it is not two numbers or runs past the address space.
std::optional<rtt::ScanRange> ParseScanRange(const std::string& text);

}  // namespace nvkit::host
