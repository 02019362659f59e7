/*
 * Implements the command-line `program` command. Program turns the chip name into a chip type,
 * fills run parameters from the options and packs the password. It then loads the image, printing
 * its report lines and taking the checksum from them, and for 32-bit chips asks to confirm CS3.
 * When a rolling-code settings file is given it opens the ledger, then opens the HID devices,
 * turns --devices into a mask and runs run::RunProgramming with a CliReporter. Each early stop
 * prints its reason to `out` and returns bad input, no device or command failed. PrintResults ends
 * with one line per device and a count.
 */
#include "usbwriter/cli/program_command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/paths.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/cli/cli_commands.h"
#include "usbwriter/image/image_load_report.h"
#include "usbwriter/rolling/ledger_for_image.h"
#include "usbwriter/run/programming_worker.h"

namespace nvkit::usbwriter::cli {

namespace {

// The image with the lines the tool logs on loading it, its checksum as shown in `checksum`;
// nothing after printing why not.
std::optional<image::LoadedImage> LoadImage(const ProgramOptions& options, int chipType,
                                            std::string& checksum, std::FILE* out) {
  // The loaded image tests false on failure; the optional message is printed before the error
  // text.
  image::LoadedImage loaded = image::LoadImageForChip(options.file, options.chip, chipType);
  if (!loaded) {
    if (!loaded.message.empty()) fmt::print(out, "{}\n", loaded.message);
    fmt::print(out, "{}\n", loaded.error);
    return std::nullopt;
  }
  for (const std::string& line : image::LoadReportLines(loaded, options.chip, chipType)) {
    fmt::print(out, "{}\n", line);
    // The checksum is whatever follows "Check Sum : " up to the line's end, e.g. "Check Sum :
    // 0x1A2B" gives "0x1A2B"; with no such line `checksum` keeps the caller's value.
    if (const std::size_t at = line.find("Check Sum : "); at != std::string::npos)
      checksum = line.substr(at + std::string_view("Check Sum : ").size());
  }
  return loaded;
}

// The rolling-code ledger, its recovery notice printed; nothing after printing why not, with the
// exit code in `failed`: bad settings are bad input, a ledger out of reach fails the command.
std::unique_ptr<rolling::RollingCodeLedger> OpenRollingCode(const ProgramOptions& options,
                                                            int chipType,
                                                            const std::vector<uint8_t>& image,
                                                            const std::string& checksum,
                                                            int& failed, std::FILE* out) {
  rolling::LedgerOptions ledgerOptions;
  ledgerOptions.url = options.ledger;
  ledgerOptions.station = options.station;
  ledgerOptions.chip = options.chip;
  ledgerOptions.imageName = platform::FileName(options.file);
  ledgerOptions.imageChecksum = checksum;
  // The code security level reaches the ledger only for 32-bit chip types; every other type
  // records 0.
  ledgerOptions.codeSecurity = chips::Is32BitType(chipType) ? options.codeSecurity : 0;
  std::string notice;
  std::string error;
  auto ledger = rolling::OpenLedgerForImage(options.rollingCode, chipType, image, ledgerOptions,
                                            notice, error);
  if (!notice.empty()) fmt::print(out, "{}\n", notice);
  if (!ledger) fmt::print(out, "{}\n", error);
  // rfind at position 0 is a prefix test. `failed` is set even when the ledger opened, so callers
  // read it only when nothing is returned.
  failed = error.rfind("ledger unavailable: ", 0) == 0 ? kExitCommandFailed : kExitBadInput;
  return ledger;
}

bool ConfirmCs3(const ProgramOptions& options, std::FILE* out) {
  // This asker checks standard output for a terminal, not `out`, and its last argument is false,
  // unlike the run's reporter in Program.
  CliReporter asker(out, options.answers, ::isatty(STDOUT_FILENO) != 0, false);
  asker.Message(run::RunReporter::kWholeRun, chips::kCs3Warning, "WARNING");
  // A refusal makes Program return bad input before any device is opened.
  return asker.Ask(run::RunReporter::kWholeRun, "Program the chips with CS3?", "WARNING");
}

void PrintResults(const run::RunResult& result, const transport::HidTransport& devices,
                  const CliReporter& reporter, std::FILE* out) {
  int programmed = 0;
  for (const run::DeviceResult& device : result.devices) {
    const transport::DeviceRecord* record = devices.Device(device.device);
    // A result whose device has no record is shown with "-" as serial.
    const std::string serial = record != nullptr ? record->serial : std::string("-");
    if (device.success) {
      ++programmed;
      // Devices are numbered from 1 with three digits: device index 0 prints "No. 001". The
      // rolling value is appended only when the run gave one.
      fmt::print(out, "No. {:03d} {}: OK, programmed and verified{}\n", device.device + 1, serial,
                 device.rollingValue.empty() ? "" : ", rolling value " + device.rollingValue);
    } else {
      // The failure reason is the reporter's last word for that device index.
      fmt::print(out, "No. {:03d} {}: FAILED, {}\n", device.device + 1, serial,
                 reporter.LastWord(device.device));
    }
  }
  fmt::print(out, "{} of {} device(s) programmed and verified.\n", programmed,
             result.devices.size());
}

}  // namespace

std::optional<int> DeviceMaskOf(const std::string& text, int found, std::string& error) {
  constexpr int kMaskBits = 32;
  // For "all" the low `found` bits are set: found 3 gives (1 << 3) - 1 = 7. From 32 devices on,
  // all bits are set and the cast gives -1, which avoids a 32-bit shift. found 0 gives mask 0.
  if (text == "all") return static_cast<int>(found >= kMaskBits ? ~0u : (1u << found) - 1u);
  uint32_t mask = 0;
  std::istringstream in(text);
  std::string item;
  // Items are comma-separated decimal indexes; "0,2" gives 0b101 = 5. A repeated index sets the
  // same bit again, and an empty item such as in "0,,1" is refused.
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long index = std::strtol(item.c_str(), &end, 10);
    // strtol stops at the first non-digit, so "1x" leaves `end` on 'x' and is refused. The bound
    // of 32 keeps the shift below within the mask's width.
    if (item.empty() || *end != '\0' || index < 0 || index >= found || index >= kMaskBits) {
      error = fmt::format("--devices: \"{}\" is not the index of one of the {} device(s) found",
                          item, found);
      return std::nullopt;
    }
    mask |= 1u << index;
  }
  // An empty text yields no items, so the mask stays 0 and is reported as no choice.
  if (mask == 0) error = "--devices: no device chosen";
  if (mask == 0) return std::nullopt;
  return static_cast<int>(mask);
}

int Program(const ProgramOptions& options, std::FILE* out) {
  const auto chipType = chips::FindChipType(options.chip);
  if (!chipType) {
    fmt::print(out, "Unknown chip name: {}\n", options.chip);
    return kExitBadInput;
  }
  run::RunParameters parameters = run::ParametersFor(*chipType);
  parameters.vendorId = options.vendorId;
  // Without --pid the product identifier from ParametersFor stays.
  if (options.productId) parameters.productId = *options.productId;
  std::string problem;
  // PackPassword writes the packed bytes into the parameters; its problem text is printed before
  // the two fixed lines.
  if (!run::PackPassword(options.password, parameters.password, problem)) {
    fmt::print(out, "{}\nPassword Format Error!!\nWrong Password Format!!\n", problem);
    return kExitBadInput;
  }
  parameters.codeSecurityLevel = options.codeSecurity;
  parameters.parallel = options.parallel;
  std::string checksum;
  auto loaded = LoadImage(options, *chipType, checksum, out);
  if (!loaded) return kExitBadInput;
  // The CS3 question and the code security line apply only to 32-bit chip types; a refused CS3
  // returns before the line is printed.
  if (chips::Is32BitType(*chipType)) {
    if (options.codeSecurity == 3 && !ConfirmCs3(options, out)) return kExitBadInput;
    fmt::print(out, "Code Security : CS{}.\n", options.codeSecurity);
  }
  // The bytes move into the parameters first, so the ledger below is opened over the same bytes
  // that are programmed.
  parameters.image = std::move(loaded->bytes);
  std::unique_ptr<rolling::RollingCodeLedger> ledger;
  if (!options.rollingCode.empty()) {
    // Bad input stays the exit code unless OpenRollingCode classifies the error otherwise.
    int failed = kExitBadInput;
    ledger = OpenRollingCode(options, *chipType, parameters.image, checksum, failed, out);
    if (!ledger) return failed;
    // The run gets a raw pointer; `ledger` keeps ownership and lives until Program returns, past
    // RunProgramming.
    parameters.rollingCode = ledger.get();
  }
  transport::HidTransport devices;
  // The report size must be set before Open_HID; it comes from the chip type's record.
  devices.Set_Feature_Size(chips::ChipTypeRecordOf(*chipType).reportDataBytes);
  // A non-zero result means no device matched the vendor and product identifiers.
  if (devices.Open_HID(parameters.vendorId, parameters.productId) != 0) {
    fmt::print(out, "Can't Find USB HID Device!!\n");
    return kExitNoDevice;
  }
  std::string error;
  const auto mask = DeviceMaskOf(options.devices, devices.HID_Count(), error);
  if (!mask) {
    fmt::print(out, "{}\n", error);
    return kExitBadInput;
  }
  parameters.deviceMask = *mask;
  // The reporter counts as interactive only when `out` itself is a terminal.
  CliReporter reporter(out, options.answers, ::isatty(::fileno(out)) != 0, options.parallel);
  const run::RunResult result = run::RunProgramming(parameters, devices, reporter);
  PrintResults(result, devices, reporter, out);
  // A single failed device fails the command, and a run with no device results fails too; exit OK
  // needs at least one result, all successful.
  for (const run::DeviceResult& device : result.devices)
    if (!device.success) return kExitCommandFailed;
  return result.devices.empty() ? kExitCommandFailed : kExitOk;
}

}  // namespace nvkit::usbwriter::cli
