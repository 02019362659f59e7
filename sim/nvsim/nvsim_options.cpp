/*
 * Declares nvsim's command-line options and binds them to the fields of an NvsimOptions. The
 * options are grouped by what they configure: probe, target, bus and ISP chips. Help texts print
 * defaults read from the options structure when the options are declared, so the structure must
 * hold its defaults before AddOptions runs. Some options use callbacks to convert a value or to
 * set several fields at once. The ISP chip options add a final callback that builds the chips
 * after parsing.
 */
#include "sim/nvsim/nvsim_options.h"

#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "sim/nvsim/fault_rule_text.h"

namespace nvkit::sim::nvsim {

namespace {

void AddProbeOptions(CLI::App& app, ProbeConfig& probe) {
  // Each option_text is formatted from the field's current value, so the help shows the default.
  app.add_option("--vid", probe.vendorId, "USB vendor identifier of the probe")
      ->option_text(fmt::format("HEX [0x{:04X}]", probe.vendorId))
      ->group("NV-Probe");
  app.add_option("--pid", probe.productId, "USB product identifier: 0x7601, 0x5700 or 0x5701")
      ->option_text(fmt::format("HEX [0x{:04X}]", probe.productId))
      ->group("NV-Probe");
  app.add_option("--fw-major", probe.firmwareMajor,
                 "firmware major version: 1 = three-step block transfers, 2 = combined")
      ->option_text(fmt::format("N [{}]", probe.firmwareMajor))
      ->group("NV-Probe");
  app.add_option("--fw-minor", probe.firmwareMinor, "firmware minor version")
      ->option_text(fmt::format("N [{}]", probe.firmwareMinor))
      ->group("NV-Probe");
  // The flag can only clear writesBesideRoutine; without it the value from ProbeConfig stays.
  app.add_flag_callback(
         "--no-writes-beside-routine", [&probe] { probe.writesBesideRoutine = false; },
         "firmware without block writes beside a running routine: the host then sends each "
         "flash page only after the one before is programmed")
      ->group("NV-Probe");
  // The range check runs before the callback, so the cast to a byte keeps the value.
  app.add_option_function<unsigned>(
         "--hw-version",
         [&probe](unsigned version) { probe.hardwareVersion = static_cast<uint8_t>(version); },
         "hardware version byte")
      ->check(CLI::Range(0, 255))
      ->option_text(fmt::format("N [{}]", probe.hardwareVersion))
      ->group("NV-Probe");
  app.add_option("--idcode", probe.idCode, "debug port ID code the probe reports")
      ->option_text(fmt::format("HEX [0x{:08X}]", probe.idCode))
      ->group("NV-Probe");
  app.add_option("--serial", probe.serial, "USB serial number text")
      ->option_text(fmt::format("TEXT [{}]", probe.serial))
      ->group("NV-Probe");
  app.add_option_function<unsigned>(
         "--run-limit-ms",
         [&probe](unsigned ms) { probe.runCommandLimit = std::chrono::milliseconds(ms); },
         "RunCommand gives up after this: it halts the core and sends no reply")
      ->option_text(fmt::format("MS [{}]", probe.runCommandLimit.count()))
      ->group("NV-Probe");
}

void AddTargetOptions(CLI::App& app, NvsimOptions& options) {
  CortexMConfig& target = options.target;
  // One option for both targets' flash: the Cortex-M0's and the 8051's code flash.
  app.add_option_function<uint32_t>(
         "--flash-size",
         [&options](uint32_t size) {
           // One size sets both flashes; AsSizeValue(false) counts K as 1024, so "32K" puts 32768
           // into both.
           options.target.flashSize = size;
           options.probe51.chip.flashSize = size;
         },
         "flash size in bytes (K and M suffixes allowed; at most 64K for the 8051)")
      ->transform(CLI::AsSizeValue(false))
      ->option_text(fmt::format("SIZE [{}K, 8051: {}K]", target.flashSize / 1024,
                                options.probe51.chip.flashSize / 1024))
      ->group("Cortex-M0 target");
  app.add_option("--sector-size", target.sectorSize, "flash sector size in bytes")
      ->transform(CLI::AsSizeValue(false))
      ->option_text(fmt::format("SIZE [{}]", target.sectorSize))
      ->group("Cortex-M0 target");
  app.add_option("--ram-size", target.ramSize, "SRAM size in bytes at 0x20000000")
      ->transform(CLI::AsSizeValue(false))
      ->option_text(fmt::format("SIZE [{}K]", target.ramSize / 1024))
      ->group("Cortex-M0 target");
  // The option sets only the erase time; other timing fields keep their values.
  app.add_option_function<unsigned>(
         "--flash-erase-us",
         [&target](unsigned us) { target.flashTiming.sectorErase = std::chrono::microseconds(us); },
         "flash timing model: time per sector erase")
      ->option_text("US [0 = off]")
      ->group("Cortex-M0 target");
  app.add_option_function<unsigned>(
         "--flash-program-us",
         [&target](unsigned us) { target.flashTiming.wordProgram = std::chrono::microseconds(us); },
         "flash timing model: time per word programmed")
      ->option_text("US [0 = off]")
      ->group("Cortex-M0 target");
  app.add_option("--flash-worn-sector", target.wornSector,
                 "a sector (any address in it) whose erase fails, as a worn-out sector does")
      ->option_text("ADDR")
      ->group("Cortex-M0 target");
  app.add_flag("--trace-units", target.traceUnits,
               "give the core an ITM and a TPIU (listed in its ROM table)")
      ->group("Cortex-M0 target");
  app.add_option("--load", options.image.path,
                 "image placed in each target's flash at start: Intel HEX, ELF or BIN (format "
                 "from the name)")
      ->check(CLI::ExistingFile)
      ->option_text("FILE")
      ->group("Cortex-M0 target");
  app.add_option_function<std::string>(
         "--load-format",
         [&options](const std::string& name) {
           // Dereferences the parsed format, relying on the IsMember check having limited the name
           // to the four listed.
           options.image.format = *image::ParseFormatName(name);
         },
         "image format when the name does not tell")
      ->check(CLI::IsMember({"auto", "hex", "elf", "bin"}))
      ->option_text("auto|hex|elf|bin")
      ->group("Cortex-M0 target");
  app.add_option("--bin-base", options.image.binaryBase, "load address of a BIN image")
      ->option_text("ADDRESS [0]")
      ->group("Cortex-M0 target");
  app.add_option("--flash-image-out", options.flashImageOut,
                 "write the target's whole flash (Cortex-M0, else the 8051 chip's code flash) "
                 "to FILE when nvsim ends on SIGTERM or SIGINT")
      ->option_text("FILE");
}

void AddBusOptions(CLI::App& app, NvsimOptions& options) {
  app.add_flag("--usb-timing", options.usbTiming,
               "USB timing model: one report per direction per 1 ms frame")
      ->group("Bus");
  app.add_option_function<std::vector<std::string>>(
         "--fault",
         [&options](const std::vector<std::string>& texts) {
           for (const std::string& text : texts) {
             std::string error;
             auto rule = ParseFaultRule(text, error);
             if (!rule) throw CLI::ValidationError("--fault", error);
             options.faults.push_back(*rule);
           }
         },
         kFaultRuleHelp)
      ->option_text("KIND:N:ACTION[:MS][@CODE] ...")
      ->group("Bus");
}

}  // namespace

std::string DefaultSocketPath() {
  // XDG_RUNTIME_DIR is used only when set and non-empty; otherwise the path falls back to /tmp
  // with the user id, e.g. /tmp/nvsim-1000.sock for uid 1000.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime)
    return fmt::format("{}/nvsim.sock", runtime);
  return fmt::format("/tmp/nvsim-{}.sock", ::getuid());
}

void AddOptions(CLI::App& app, NvsimOptions& options) {
  app.add_option("--socket", options.socketPath,
                 fmt::format("bus socket path, created when the devices are ready [{}]",
                             DefaultSocketPath()))
      ->option_text("PATH");
  app.add_option("--device", options.devices,
                 "device to simulate (repeatable): probe-cortexm = NV-Probe with a Cortex-M0 "
                 "target [default]; probe-8051 = NV-Probe with an NVE500 8051 target; "
                 "isp:MODEL = an ISP chip of that chip name (up to eight)")
      ->check(CLI::IsMember({kDeviceProbeCortexM, kDeviceProbe8051}) | IspDeviceValidator())
      ->option_text("TYPE ...");
  app.add_option("--log", options.logPath,
                 "log every adapter command, one line each, to FILE ('-' for stderr)")
      ->option_text("FILE");
  AddProbeOptions(app, options.probe);
  AddTargetOptions(app, options);
  AddProbe51Options(app, options.probe51);
  AddBusOptions(app, options);
  // Added after --device is declared, because its final callback finds that option by name.
  AddIspChipOptions(app, options.ispChips);
}

}  // namespace nvkit::sim::nvsim
