/*
 * Reads and writes the 8051 registers and reports the chip, through the session. A fixed table
 * says, for each register, whether the driver reads it by register number or whether it lives in
 * an SFR byte. SFR bytes are read through target memory at kSfrSpace ORed with the SFR address,
 * and reads and writes branch on that choice. Setting a register checks the width, writes, reads
 * back and compares, so a value the register did not keep is reported after its line is printed.
 */
#include "commands/registers51.h"

#include <fmt/format.h>
#include <strings.h>

#include <charconv>
#include <optional>

#include "commands/target_memory.h"

namespace nvkit::host {
namespace {

// The SFR address is ORed into the low bits: A at 0xE0 is read at 0xF00000E0.
constexpr uint32_t kSfrSpace = 0xF0000000;
constexpr uint32_t kBytesPerKiB = 1024;

// Where the driver keeps a register: its register number, or (the accumulator and its kin) the
// SFR that holds it.
enum class Held { kByNumber, kInSfr };

struct Register51 {
  const char* name;
  Held held;
  uint32_t where;  // register number or SFR address
  // Two digits mean a mask of 0xFF; four mean 0xFFFF.
  int digits;      // hex digits shown; also what the register can hold
};

constexpr Register51 kRegisters51[] = {
    {"R0", Held::kByNumber, 0, 2},     {"R1", Held::kByNumber, 1, 2},
    {"R2", Held::kByNumber, 2, 2},     {"R3", Held::kByNumber, 3, 2},
    {"R4", Held::kByNumber, 4, 2},     {"R5", Held::kByNumber, 5, 2},
    {"R6", Held::kByNumber, 6, 2},     {"R7", Held::kByNumber, 7, 2},
    {"A", Held::kInSfr, 0xE0, 2},      {"B", Held::kInSfr, 0xF0, 2},
    {"PSW", Held::kInSfr, 0xD0, 2},    {"SP", Held::kInSfr, 0x81, 2},
    {"DPTR", Held::kByNumber, AG51_REG_DPTR, 4}, {"PC", Held::kByNumber, AG51_REG_PC, 4},
};

uint32_t ValueMask51(const Register51& reg) {
  // digits 4 gives (1 << 16) - 1 = 0xFFFF; the table uses only 2 and 4.
  return (uint32_t{1} << (4 * reg.digits)) - 1;
}

std::optional<uint32_t> ReadRegister51(IdeSession& session, const Register51& reg) {
  if (reg.held == Held::kInSfr) {
    // The SFR path reads one byte and adds no message of its own on failure.
    const auto bytes = ReadTarget(session, kSfrSpace | reg.where, 1);
    if (!bytes) return std::nullopt;
    return (*bytes)[0];
  }
  uint32_t value = 0;
  if (!session.ReadRegister(reg.where, value)) {
    fmt::print(stderr, "nvdebug: the driver refused to read {}\n", reg.name);
    return std::nullopt;
  }
  // A value wider than the register is cut to its shown digits.
  return value & ValueMask51(reg);
}

bool WriteRegister51(IdeSession& session, const Register51& reg, uint32_t value) {
  if (reg.held == Held::kInSfr) {
    // Only the low byte is written; Set8051Register has already refused wider values.
    const uint8_t byte = static_cast<uint8_t>(value);
    return WriteTarget(session, AG_MEM_WRITE, kSfrSpace | reg.where, std::span(&byte, 1));
  }
  if (!session.WriteRegister(reg.where, value)) {
    fmt::print(stderr, "nvdebug: the driver refused to write {}\n", reg.name);
    return false;
  }
  return true;
}

std::string RegisterLine51(const Register51& reg, uint32_t value) {
  // Zero-padded to the register's digits: A holding 5 prints "A: 0x05", and PC 0x123 prints "PC:
  // 0x0123".
  return fmt::format("{}: 0x{:0{}X}\n", reg.name, value, reg.digits);
}

const Register51* FindRegister51(const std::string& name) {
  for (const Register51& reg : kRegisters51) {
    // Case-blind, so "psw" and "dptr" are accepted.
    if (strcasecmp(reg.name, name.c_str()) == 0) return &reg;
  }
  return nullptr;
}

// The chip table gives the flash size as hex digits ("4000"); other texts are shown as written.
std::string FlashSizeText(const char* text) {
  const std::string_view digits(text);
  uint32_t bytes = 0;
  // Base 16 without a prefix: "4000" reads as 16384, while "0x4000" stops at 'x' and is shown as
  // written, as is a size of 0.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes, 16);
  if (error != std::errc() || end != digits.data() + digits.size() || bytes == 0) {
    return std::string(digits);
  }
  // 0x4000 (16384) gives "16 KiB (0x4000 bytes)"; 0x4100 (16640) leaves a remainder of 256 and
  // gives "16640 bytes (0x4100)".
  if (bytes % kBytesPerKiB == 0) {
    return fmt::format("{} KiB (0x{:X} bytes)", bytes / kBytesPerKiB, bytes);
  }
  return fmt::format("{} bytes (0x{:X})", bytes, bytes);
}

}  // namespace

int Print8051Registers(IdeSession& session) {
  for (const Register51& reg : kRegisters51) {
    const auto value = ReadRegister51(session, reg);
    // Stops at the first failed read; the lines before it have already been printed.
    if (!value) return 1;
    fmt::print("{}", RegisterLine51(reg, *value));
  }
  return 0;
}

int Set8051Register(IdeSession& session, const std::string& name, uint32_t value) {
  const Register51* reg = FindRegister51(name);
  if (reg == nullptr) {
    fmt::print(stderr,
               "nvdebug: '{}' is not an 8051 register name (R0-R7, A, B, PSW, SP, DPTR, PC)\n",
               name);
    return 1;
  }
  // Width is checked before any write: 0x100 for A is refused, while PC takes up to 0xFFFF.
  if (value > ValueMask51(*reg)) {
    fmt::print(stderr, "nvdebug: {} holds {} bits; 0x{:X} does not fit\n", reg->name,
               4 * reg->digits, value);
    return 1;
  }
  if (!WriteRegister51(session, *reg, value)) return 1;
  const auto readBack = ReadRegister51(session, *reg);
  if (!readBack) return 1;
  fmt::print("{}", RegisterLine51(*reg, *readBack));
  // A register that reads back a different value still gets its line printed, then the status is
  // 1.
  if (*readBack != value) {
    fmt::print(stderr, "nvdebug: {} did not take 0x{:0{}X}: it reads back 0x{:0{}X}\n", reg->name,
               value, reg->digits, *readBack, reg->digits);
    return 1;
  }
  return 0;
}

int Print8051Info(IdeSession& session) {
  Nvprobe51ChipInfo chip{};
  if (!session.ChipInfo51(chip)) {
    fmt::print(stderr, "nvdebug: the driver does not report the chip\n");
    return 1;
  }
  fmt::print("Chip ID: 0x{:08X}\n", chip.chipId);
  fmt::print("Device: {}\n", chip.deviceName);
  fmt::print("Flash size: {}\n", FlashSizeText(chip.flashSize));
  fmt::print("Chip table: {}\n", chip.tableVersion);
  fmt::print("Adapter hardware: V{}\n", chip.hardwareVersion);
  // Both parts are padded to two digits: major 1, minor 5 prints "V01.05".
  fmt::print("Adapter firmware: V{:02}.{:02}\n", chip.firmwareMajor, chip.firmwareMinor);
  return 0;
}

}  // namespace nvkit::host
