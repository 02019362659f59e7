/*
 * Maps nvdebug's register names to words of the core register block. The table gives each register
 * its word index and, for the system registers packed into one word, its byte. The helpers
 * extract, replace, look up and format that part, and lookup tries the aliases first and then the
 * table, both ignoring case.
 */
#include "commands/core_register_names.h"

#include <fmt/format.h>
#include <strings.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace nvkit::host {
namespace {

// The word holding PRIMASK, BASEPRI, FAULTMASK and CONTROL, one byte each, in the order of their
// byte field.
constexpr uint32_t kSystemBytesWord = 20;

constexpr std::array<CoreRegisterName, 23> kNames{{
    {"R0", 0, -1},
    {"R1", 1, -1},
    {"R2", 2, -1},
    {"R3", 3, -1},
    {"R4", 4, -1},
    {"R5", 5, -1},
    {"R6", 6, -1},
    {"R7", 7, -1},
    {"R8", 8, -1},
    {"R9", 9, -1},
    {"R10", 10, -1},
    {"R11", 11, -1},
    {"R12", 12, -1},
    {"SP", 13, -1},
    {"LR", 14, -1},
    {"PC", 15, -1},
    {"xPSR", 16, -1},
    {"MSP", 17, -1},
    {"PSP", 18, -1},
    {"PRIMASK", kSystemBytesWord, 0},
    {"BASEPRI", kSystemBytesWord, 1},
    {"FAULTMASK", kSystemBytesWord, 2},
    {"CONTROL", kSystemBytesWord, 3},
}};

// Other names of registers, and the names they stand for.
constexpr std::array<std::pair<const char*, const char*>, 3> kAliases{{
    {"R13", "SP"},
    {"R14", "LR"},
    {"R15", "PC"},
}};

std::optional<CoreRegisterName> FindByName(const char* name) {
  for (const CoreRegisterName& reg : kNames) {
    if (strcasecmp(reg.name, name) == 0) return reg;
  }
  return std::nullopt;
}

}  // namespace

std::span<const CoreRegisterName> CoreRegisterNames() {
  return kNames;
}

std::optional<CoreRegisterName> FindCoreRegister(std::string_view name) {
  // strcasecmp needs a terminated string, which a string_view does not promise, so the name is
  // copied first.
  const std::string text(name);
  for (const auto& [alias, canonical] : kAliases) {
    if (strcasecmp(alias, text.c_str()) == 0) return FindByName(canonical);
  }
  return FindByName(text.c_str());
}

uint32_t FieldOf(const CoreRegisterName& reg, uint32_t word) {
  // Example: BASEPRI (byte 1) of 0x00001234 is (0x1234 >> 8) & 0xFF = 0x12.
  return reg.byte < 0 ? word : (word >> (8 * reg.byte)) & 0xFF;
}

uint32_t WithField(const CoreRegisterName& reg, uint32_t word, uint32_t value) {
  if (reg.byte < 0) return value;
  const uint32_t shift = 8 * static_cast<uint32_t>(reg.byte);
  // Clears the register's byte and puts in the low 8 bits of value: BASEPRI 0xAB into 0x00001234
  // gives 0x0000AB34.
  return (word & ~(0xFFu << shift)) | ((value & 0xFF) << shift);
}

uint32_t ValueOf(const RgARMCM& core, const CoreRegisterName& reg) {
  uint32_t words[23];
  static_assert(sizeof(words) == sizeof(RgARMCM));
  // The block is copied as 23 words, a layout the static_assert ties to the size of RgARMCM; the
  // index comes from the table, so it is at most 20.
  std::memcpy(words, &core, sizeof(words));
  return FieldOf(reg, words[reg.index]);
}

std::string RegisterValue(const CoreRegisterName& reg, uint32_t value) {
  return reg.byte < 0 ? fmt::format("0x{:08X}", value) : fmt::format("0x{:02X}", value);
}

std::string RegisterLine(const CoreRegisterName& reg, uint32_t value) {
  return fmt::format("{}: {}\n", reg.name, RegisterValue(reg, value));
}

}  // namespace nvkit::host
