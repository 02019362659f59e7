/*
 * Turns the RTT location options into poller settings. The --rtt-scan text is checked by a
 * validator while the command line is parsed. PollerSettingsOf later takes either that scan range
 * or the address of _SEGGER_RTT from the ELF symbols. Both steps use ParseScanRange, so they
 * accept the same texts.
 */
#include "commands/rtt_arguments.h"

#include <CLI/CLI.hpp>

#include "commands/debug_session.h"
#include "commands/number_argument.h"

namespace nvkit::host {

std::optional<rtt::ScanRange> ParseScanRange(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto start = ParseNumber(std::string_view(text).substr(0, colon));
  const auto size = ParseNumber(std::string_view(text).substr(colon + 1));
  // The end is summed in 64 bits so a range ending exactly at the top of the 32-bit space passes.
  // For example, 0xFFFFF000:0x1000 ends at 0x100000000 and is accepted, while 0xFFFFF000:0x1001 is
  // refused. A zero size is refused too.
  if (!start || !size || *size == 0 || uint64_t{*start} + *size > (uint64_t{1} << 32)) {
    return std::nullopt;
  }
  return rtt::ScanRange{*start, *size};
}

void AddRttLocationOptions(CLI::App& command, RttArguments& arguments) {
  command
      .add_option("--rtt-scan", arguments.scan,
                  "RAM range START:SIZE scanned for the RTT control block instead of the ELF "
                  "symbol _SEGGER_RTT; it must lie in RAM [0x20000000:0x4000]")
      ->check(CLI::Validator(
          [](std::string& text) {
            // CLI11 reads an empty string as valid and any other string as the error message
            // shown.
            return ParseScanRange(text) ? std::string()
                                        : "expected START:SIZE, e.g. 0x20000000:0x4000";
          },
          "START:SIZE"));
}

std::optional<rtt::PollerSettings> PollerSettingsOf(const RttArguments& arguments,
                                                    const std::string& elfPath) {
  rtt::PollerSettings settings;
  if (!arguments.scan.empty()) {
    // Dereferenced without a check: this relies on the --rtt-scan validator having accepted the
    // text.
    settings.scan = *ParseScanRange(arguments.scan);
    return settings;
  }
  // Without an ELF file the settings stay default, naming neither a scan nor a block address.
  if (elfPath.empty()) return settings;
  std::string error;
  const SymbolTable symbols = ReadElfSymbols(elfPath, error);
  const auto it = symbols.find("_SEGGER_RTT");
  if (it == symbols.end()) return std::nullopt;
  settings.blockAddress = it->second;
  return settings;
}

}  // namespace nvkit::host
