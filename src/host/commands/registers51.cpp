#include "commands/registers51.h"

#include <fmt/format.h>

#include <optional>

#include "commands/target_memory.h"

namespace nvkit::host {
namespace {

constexpr uint32_t kSfrSpace = 0xF0000000;

struct Sfr51 {
  const char* name;
  uint8_t address;
};
constexpr Sfr51 kCoreSfrs[] = {{"A", 0xE0}, {"B", 0xF0}, {"PSW", 0xD0}, {"SP", 0x81}};

std::optional<uint32_t> ReadIndex(IdeSession& session, uint32_t index) {
  uint32_t value = 0;
  if (!session.ReadRegister(index, value)) {
    fmt::print(stderr, "nvdebug: the driver refused to read register {}\n", index);
    return std::nullopt;
  }
  return value;
}

}  // namespace

int Print8051Registers(IdeSession& session) {
  for (uint32_t n = 0; n <= AG51_REG_R7; ++n) {
    const auto value = ReadIndex(session, n);
    if (!value) return 1;
    fmt::print("R{}: 0x{:02X}\n", n, *value & 0xFF);
  }
  for (const Sfr51& sfr : kCoreSfrs) {
    const auto bytes = ReadTarget(session, kSfrSpace | sfr.address, 1);
    if (!bytes) return 1;
    fmt::print("{}: 0x{:02X}\n", sfr.name, (*bytes)[0]);
  }
  const auto dptr = ReadIndex(session, AG51_REG_DPTR);
  const auto pc = dptr ? ReadIndex(session, AG51_REG_PC) : std::nullopt;
  if (!pc) return 1;
  fmt::print("DPTR: 0x{:04X}\n", *dptr & 0xFFFF);
  fmt::print("PC: 0x{:04X}\n", *pc & 0xFFFF);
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
  fmt::print("Flash size: {}\n", chip.flashSize);
  fmt::print("Chip table: {}\n", chip.tableVersion);
  fmt::print("Adapter hardware: V{}\n", chip.hardwareVersion);
  fmt::print("Adapter firmware: V{:02}.{:02}\n", chip.firmwareMajor, chip.firmwareMinor);
  return 0;
}

}  // namespace nvkit::host
