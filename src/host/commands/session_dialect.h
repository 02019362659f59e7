// How the session names code locations of one driver family: the width of a program counter in
// the stop line, the space a bare number in break/go stands for and whether the driver has
// watchpoints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nvkit::host {

struct SessionDialect {
  int pcDigits = 8;
  uint32_t pcMask = 0xFFFFFFFF;
  const char* codePrefix = "";  // the code space's prefix as the user writes it
  uint32_t codeTag = 0;  // ORed into a bare number naming a code location
  uint32_t codeLast = 0xFFFFFFFF;
  bool hasWatchpoints = true;
  bool driverCountsHits = true;  // false: a real-time run stops at every breakpoint hit
};

SessionDialect DialectOf(uint32_t family);
// "0x0000012A" for Cortex-M, "C:0x0062" for 8051 (the code space as its users write it).
std::string CodeAddressText(const SessionDialect& dialect, uint32_t address);
// A location for break/go/delete: an address with an optional space prefix; a bare number is a
// code address. Empty when the text is no address of this target.
std::optional<uint32_t> ParseCodeLocation(const SessionDialect& dialect, const std::string& text);

}  // namespace nvkit::host
