/*
 * Registers the probe-8051 options with CLI11, each in kGroup, writing straight into a
 * Probe51Options that must outlive parsing because the callbacks capture it by reference. The
 * defaults shown in the help text are read from the struct when the options are added, so its
 * initial values must be set before AddProbe51Options runs.
 */
#include "sim/nvsim/probe51_options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>

namespace nvkit::sim::nvsim {

namespace {

constexpr const char* kGroup = "NVE500 8051 target (--device probe-8051)";

// 32 hex digits, either case, into 16 bytes; false for anything else.
bool ParseCustomerCode(const std::string& text, std::array<uint8_t, 16>& out) {
  // Each byte takes two characters, so only exactly 32 characters can give the 16 bytes; a "0x"
  // prefix or separators fail the length or the digit checks.
  if (text.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
    // from_chars stops at the first non-hex character, so the end check rejects a pair like "3g"
    // that parsed only one digit.
    if (error != std::errc{} || end != text.data() + 2 * i + 2) return false;
    out[i] = static_cast<uint8_t>(value);
  }
  return true;
}

}  // namespace

void AddProbe51Options(CLI::App& app, Probe51Options& options) {
  app.add_option("--chip-id", options.probe.chipId, "chip ID code the chip reports")
      ->option_text(fmt::format("HEX [0x{:04X}]", options.probe.chipId))
      ->group(kGroup);
  app.add_option_function<std::string>(
         "--customer-code",
         [&options](const std::string& text) {
           if (!ParseCustomerCode(text, options.probe.customerCode))
             throw CLI::ValidationError("--customer-code", "32 hex digits expected");
         },
         "customer code: 32 hex digits (all zero: a standard part)")
      ->option_text("HEX32 [0...0]")
      ->group(kGroup);
  app.add_option("--bp-limit", options.chip.breakpointLimit, "code breakpoints the chip has")
      ->check(CLI::Range(0u, 255u))
      ->option_text(fmt::format("N [{}]", options.chip.breakpointLimit))
      ->group(kGroup);
  app.add_flag("--fail-reset", options.probe.failReset,
               "answer Reset with the reset-failure status")
      ->group(kGroup);
  app.add_flag("--fail-erase", options.probe.failErase, "answer Erase chip with the failure status")
      ->group(kGroup);
  app.add_option_function<unsigned>(
         "--chip-erase-ms",
         [&options](unsigned ms) {
           // A value of 0 gives a zero duration, which the help text shows as turning this part of
           // the timing model off.
           options.chip.flashTiming.chipErase = std::chrono::milliseconds(ms);
         },
         "flash timing model: time of a chip erase")
      ->option_text("MS [0 = off]")
      ->group(kGroup);
  app.add_option_function<unsigned>(
         "--byte-program-us",
         [&options](unsigned us) {
           options.chip.flashTiming.byteProgram = std::chrono::microseconds(us);
         },
         "flash timing model: time per byte programmed")
      ->option_text("US [0 = off]")
      ->group(kGroup);
}

}  // namespace nvkit::sim::nvsim
