/*
 * Builds the XML documents that GDB reads through qXfer, and maps GDB register numbers onto core
 * register names. The kRegisters table is the single source for both. Its index is the GDB
 * register number, RegisterOfNumber looks names up in it, and TargetDescriptionXml slices it into
 * three features at kCoreRegisters and kStackPointers. MemoryMapXml walks the flash regions in
 * order and fills each gap, and the space above the last region, with RAM entries. XferWindow
 * serves either document in the pieces the client asks for.
 */
#include "gdbserver/target_description.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "gdbserver/rsp_framing.h"

namespace nvkit::host::gdb {
namespace {

struct DescribedRegister {
  const char* gdbName;
  const char* coreName;  // as nvdebug names it
  const char* type;
};

// GDB register numbers are the positions here: the M-profile core, then the system registers
// ARMv6-M has.
constexpr std::array<DescribedRegister, 21> kRegisters{{
    {"r0", "R0", "uint32"},     {"r1", "R1", "uint32"},        {"r2", "R2", "uint32"},
    {"r3", "R3", "uint32"},     {"r4", "R4", "uint32"},        {"r5", "R5", "uint32"},
    {"r6", "R6", "uint32"},     {"r7", "R7", "uint32"},        {"r8", "R8", "uint32"},
    {"r9", "R9", "uint32"},     {"r10", "R10", "uint32"},      {"r11", "R11", "uint32"},
    {"r12", "R12", "uint32"},   {"sp", "SP", "data_ptr"},      {"lr", "LR", "int"},
    {"pc", "PC", "code_ptr"},   {"xpsr", "xPSR", "int"},       {"msp", "MSP", "data_ptr"},
    {"psp", "PSP", "data_ptr"}, {"primask", "PRIMASK", "int"}, {"control", "CONTROL", "int"},
}};

constexpr uint32_t kCoreRegisters = 17;  // r0-pc and xpsr: the m-profile feature
// This is the end of the m-system slice, so that feature holds only numbers 17 and 18; primask and
// control, 19 and 20, form the third feature.
constexpr uint32_t kStackPointers = 19;  // msp and psp: the m-system feature

std::string RegisterXml(uint32_t number) {
  const DescribedRegister& reg = kRegisters[number];
  // Every register numbered 17 or above, that is everything after xpsr, is placed in the system
  // group.
  return fmt::format("<reg name=\"{}\" bitsize=\"32\" regnum=\"{}\" type=\"{}\"{}/>", reg.gdbName,
                     number, reg.type, number >= kCoreRegisters ? " group=\"system\"" : "");
}

std::string FeatureXml(std::string_view name, uint32_t first, uint32_t end) {
  std::string xml = fmt::format("<feature name=\"{}\">", name);
  for (uint32_t number = first; number < end; ++number) xml += RegisterXml(number);
  return xml + "</feature>";
}

std::string RamXml(uint64_t start, uint64_t end) {
  return fmt::format("<memory type=\"ram\" start=\"0x{:x}\" length=\"0x{:x}\"/>", start,
                     end - start);
}

}  // namespace

std::optional<CoreRegisterName> RegisterOfNumber(uint32_t number) {
  if (number >= kRegisters.size()) return std::nullopt;
  return FindCoreRegister(kRegisters[number].coreName);
}

uint32_t RegisterCount() {
  return static_cast<uint32_t>(kRegisters.size());
}

std::string TargetDescriptionXml() {
  return "<?xml version=\"1.0\"?><!DOCTYPE target SYSTEM \"gdb-target.dtd\">"
         "<target version=\"1.0\"><architecture>arm</architecture>" +
         FeatureXml("org.gnu.gdb.arm.m-profile", 0, kCoreRegisters) +
         FeatureXml("org.gnu.gdb.arm.m-system", kCoreRegisters, kStackPointers) +
         FeatureXml("org.nvkit.arm.m-special", kStackPointers, RegisterCount()) + "</target>";
}

std::string MemoryMapXml(std::span<const FlashBlocks> flash) {
  std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map "
      "V1.0//EN\" \"http://sourceware.org/gdb/gdb-memory-map.dtd\"><memory-map>";
  // next is the first address not yet described. It is 64 bits wide because, after a region ending
  // at the top, it reaches 1 << 32.
  uint64_t next = 0;
  for (const FlashBlocks& region : flash) {
    // Example: one region at 0x08000000 of length 0x10000 gives RAM from 0 to 0x08000000, then the
    // flash, then RAM from 0x08010000 with length 0xF7FF0000.
    if (region.start > next) xml += RamXml(next, region.start);
    xml += fmt::format(
        "<memory type=\"flash\" start=\"0x{:x}\" length=\"0x{:x}\"><property "
        "name=\"blocksize\">0x{:x}</property></memory>",
        region.start, region.length, region.blockSize);
    // Widened before adding, so a region ending at the top of the space gives exactly 1 << 32 and
    // no RAM follows it.
    next = uint64_t{region.start} + region.length;
  }
  constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
  if (next < kAddressSpace) xml += RamXml(next, kAddressSpace);
  return xml + "</memory-map>";
}

std::string XferWindow(const std::string& document, uint32_t offset, uint32_t length) {
  // An offset at or past the end gives a bare "l", telling the client the document is done.
  if (offset >= document.size()) return "l";
  const std::string part = document.substr(offset, length);
  // Example: for a 100-byte document, offset 0 with length 64 gives "m" and 64 bytes; offset 64
  // then gives "l" and the last 36.
  const bool last = offset + part.size() >= document.size();
  // The part goes out as binary data, so it is escaped like any other binary payload.
  return (last ? "l" : "m") + EscapeBinary(part);
}

}  // namespace nvkit::host::gdb
