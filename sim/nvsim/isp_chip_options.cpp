/*
 * Declares the per-chip ISP options on the CLI app and, once parsing is complete, builds one
 * IspChipOptions for each "--device isp:MODEL". Every option keeps all its occurrences, and a map
 * links each declared option to a setter that checks its text and throws CLI::ValidationError on
 * bad input. A final callback replays the app's parse order: an ISP device starts a new chip, and
 * each chip option that follows it goes to that chip's setter. The app and the chips vector are
 * captured by reference, so both must outlive parsing.
 */
#include "sim/nvsim/isp_chip_options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <map>

#include "sim/isp/chip_catalog.h"

namespace nvkit::sim::nvsim {

namespace {

constexpr const char* kGroup =
    "ISP chips (each option applies to the --device isp:MODEL before it)";

// Hexadecimal bytes, in order, with optional '.', ':', ' ' or '-' between them.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c != '.' && c != ':' && c != ' ' && c != '-') digits += c;
  if (digits.empty() || digits.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const std::string pair = digits.substr(i, 2);
    // Each pair is checked before stoul, so stoul only ever sees two hexadecimal digits.
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

std::size_t OptionByteCount(int chipType) {
  if (isp::IsWideFamily(chipType)) return 4;
  // Wide families take 4 bytes, chip types 8 and 12 take 16, and every other type takes 8.
  return chipType == 8 || chipType == 12 ? 16 : 8;
}

using Setter = void (*)(IspChipOptions& chip, const std::string& value);

void SetSerial(IspChipOptions& chip, const std::string& value) {
  chip.config.serial = value;
}

void SetVersion(IspChipOptions& chip, const std::string& value) {
  const auto bytes = ParseHexBytes(value);
  // Exactly four bytes are required, whatever separators are used.
  if (!bytes || bytes->size() != 4)
    throw CLI::ValidationError("--isp-version",
                               "expected four hexadecimal bytes, e.g. 00.01.00.00");
  chip.config.version = std::array<uint8_t, 4>{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

void SetVariant(IspChipOptions& chip, const std::string& value) {
  unsigned variant = 0;
  // Values above 255 are refused, so the narrowing cast below keeps the number unchanged.
  if (!CLI::detail::lexical_cast(value, variant) || variant > 255)
    throw CLI::ValidationError("--isp-variant", "expected a byte value");
  chip.config.variant = static_cast<uint8_t>(variant);
}

void SetPassword(IspChipOptions& chip, const std::string& value) {
  const auto packed = PackPasswordDigits(value);
  if (!packed) throw CLI::ValidationError("--isp-password", "expected eight decimal digits");
  chip.config.password = *packed;
}

void SetOptionBytes(IspChipOptions& chip, const std::string& value) {
  const auto bytes = ParseHexBytes(value);
  // The model comes from the --device this option follows; a model with no family is counted as
  // family 0.
  const std::size_t expected = OptionByteCount(isp::FamilyOfModel(chip.config.model).value_or(0));
  if (!bytes || bytes->size() != expected)
    throw CLI::ValidationError(
        "--isp-options", fmt::format("{} takes {} hexadecimal bytes", chip.config.model, expected));
  chip.config.optionBytes = *bytes;
}

void SetSecurity(IspChipOptions& chip, const std::string& value) {
  if (!isp::IsWideFamily(isp::FamilyOfModel(chip.config.model).value_or(0)))
    throw CLI::ValidationError("--isp-security",
                               "only the 32-bit chips (NVM31x, NVM32x, NVM33x) have a level");
  // Both "CS2" and "2" are accepted; the match is case-sensitive, so "cs2" is refused.
  static const std::map<std::string, int> kLevels = {{"CS0", 0}, {"CS1", 1}, {"CS2", 2}, {"CS3", 3},
                                                     {"0", 0},   {"1", 1},   {"2", 2},   {"3", 3}};
  const auto level = kLevels.find(value);
  if (level == kLevels.end()) throw CLI::ValidationError("--isp-security", "expected CS0..CS3");
  chip.config.securityLevel = level->second;
}

void SetImageOut(IspChipOptions& chip, const std::string& value) {
  chip.imageOut = value;
}

// One row per chip option: its name, help text, the value placeholder shown in help, and the
// setter applied to the current chip.
struct ChipOption {
  const char* name;
  const char* help;
  const char* text;
  Setter set;
};

constexpr ChipOption kChipOptions[] = {
    {"--isp-serial", "USB serial number text [ISP00000n]", "TEXT", SetSerial},
    {"--isp-version", "firmware version bytes 0-3 [the chip type's, variant 0]", "B0.B1.B2.B3",
     SetVersion},
    {"--isp-variant", "variant byte of the version (byte 3; byte 2 on the 32-bit chips)", "N",
     SetVariant},
    {"--isp-password", "ISP password, eight digits [the tool's shipped default]", "DIGITS",
     SetPassword},
    {"--isp-options",
     "initial code-option bytes: 8 (16 on NVU117D and NVU18xB: the option page's last 16), or "
     "B0-B3 on the 32-bit chips [all FF]",
     "HEX", SetOptionBytes},
    {"--isp-security", "initial code-security level of a 32-bit chip [CS0]", "CS0..CS3",
     SetSecurity},
    {"--isp-image-out", "write the chip's program memory and option bytes to FILE on exit", "FILE",
     SetImageOut},
};

IspChipOptions NewChip(std::string_view model, std::size_t index) {
  IspChipOptions chip;
  // Dereferences the table lookup, so the model must be one that IspDeviceValidator accepted.
  chip.config = *IspChipConfigFor(model);
  // Index 0 gives path "isp-0" and serial "ISP000001".
  chip.config.path = fmt::format("isp-{}", index);
  chip.config.serial = fmt::format("ISP{:06d}", index + 1);
  return chip;
}

// Walks the options in command-line order so each chip option lands on the chip before it.
void CollectChips(const CLI::App& app, const CLI::Option* device,
                  const std::map<const CLI::Option*, Setter>& setters,
                  std::vector<IspChipOptions>& chips) {
  // Counts how often each option has come up so far and uses that as the index into its results;
  // the second --device therefore reads results()[1].
  std::map<const CLI::Option*, std::size_t> seen;
  bool currentIsIsp = false;
  for (const CLI::Option* option : app.parse_order()) {
    const std::string& value = option->results().at(seen[option]++);
    if (option == device) {
      // A device that is not ISP closes the current chip, so chip options after it are refused.
      currentIsIsp = IsIspDevice(value);
      if (!currentIsIsp) continue;
      // The limit is checked before the chip is added, so a ninth ISP device throws.
      if (chips.size() == kMaxIspChips)
        throw CLI::ValidationError("--device", fmt::format("at most {} ISP chips", kMaxIspChips));
      chips.push_back(NewChip(value.substr(kIspDevicePrefix.size()), chips.size()));
      continue;
    }
    const auto setter = setters.find(option);
    if (setter == setters.end()) continue;
    // A chip option before any ISP device, or after a device that is not ISP, is an error instead
    // of being dropped silently.
    if (!currentIsIsp)
      throw CLI::ValidationError(option->get_name(),
                                 "give it after the --device isp:MODEL it is for");
    setter->second(chips.back(), value);
  }
}

}  // namespace

bool IsIspDevice(std::string_view device) {
  return device.starts_with(kIspDevicePrefix);
}

CLI::Validator IspDeviceValidator() {
  // An empty string accepts the device; any other string is the refusal message shown to the user.
  return CLI::Validator(
      [](std::string& device) -> std::string {
        if (IsIspDevice(device) && isp::FamilyOfModel(device.substr(kIspDevicePrefix.size())))
          return {};
        return fmt::format("{} is not isp:MODEL with a chip name of the chip table", device);
      },
      "isp:MODEL");
}

void AddIspChipOptions(CLI::App& app, std::vector<IspChipOptions>& chips) {
  std::map<const CLI::Option*, Setter> setters;
  for (const ChipOption& option : kChipOptions) {
    CLI::Option* added = app.add_option(option.name, option.help)
                             ->type_name(option.text)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                             ->group(kGroup);
    setters.emplace(added, option.set);
  }
  // Runs after all options are parsed, when parse_order is complete. The setters map is copied
  // into the lambda because the local map is gone by then, and chips is cleared so that a second
  // parse does not add the same chips twice.
  app.final_callback([&app, &chips, setters] {
    chips.clear();
    CollectChips(app, app.get_option("--device"), setters, chips);
  });
}

}  // namespace nvkit::sim::nvsim
