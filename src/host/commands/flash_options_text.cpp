#include "commands/flash_options_text.h"

#include <fmt/format.h>

#include <cstdlib>

namespace nvkit::host {
namespace {

// flashOptions bits (the driver's settings record) and its default.
constexpr unsigned kErase = 0x01;
constexpr unsigned kVerify = 0x04;
constexpr unsigned kResetAndRun = 0x08;
constexpr unsigned kFullChip = 0x10;
constexpr unsigned kSkipUnchanged = 0x20;
constexpr unsigned kBlankCheckFirst = 0x40;
constexpr unsigned kDefaultFlashOptions = 7;

// The value of the last option `name` in `text`, read in `base`; nothing found: `fallback`.
unsigned LastOption(const std::string& text, const char* name, int base, unsigned fallback) {
  const std::size_t at = text.rfind(name);
  if (at == std::string::npos) return fallback;
  const char* digits = text.c_str() + at + std::char_traits<char>::length(name);
  char* end = nullptr;
  const unsigned long value = std::strtoul(digits, &end, base);
  return end == digits ? fallback : static_cast<unsigned>(value);
}

unsigned ApplyChoices(unsigned flash, const FlashChoices& choices) {
  if (choices.erase == "chip") flash |= kErase | kFullChip;
  if (choices.erase == "sectors") flash = (flash | kErase) & ~kFullChip;
  if (choices.erase == "none") flash &= ~(kErase | kFullChip);
  if (choices.noVerify) flash &= ~kVerify;
  if (choices.run) flash |= kResetAndRun;
  if (choices.skipUnchanged) flash |= kSkipUnchanged;
  if (choices.blankCheck) flash |= kBlankCheckFirst;
  return flash;
}

}  // namespace

// Later options override earlier ones, so the choices are appended.
std::string WithDefaultAlgorithm(const std::string& base) {
  if (LastOption(base, "-FN", 16, 0) != 0) return base;
  return base + fmt::format(" -FN1 -FF0{} -FS00 -FL020000", kSimulatedChipAlgorithm);
}

std::string FlashRunOptions(const std::string& base, const FlashChoices& choices) {
  const unsigned flash = LastOption(base, "-FO", 10, kDefaultFlashOptions);
  return WithDefaultAlgorithm(base + fmt::format(" -FO{}", ApplyChoices(flash, choices)));
}

}  // namespace nvkit::host
