/*
 * Builds the RAM image a flash algorithm runs from. TakeSymbols reads function offsets from the
 * FLM symbol table, and PlaceBuiltIns writes fallback routines for a missing BreakPoint,
 * CalculateCRC or blank check at the start of RAM. Relocate then moves the file's own offsets up
 * past that prefix. BuildAlgorithmImage lays RAM out as the image, then a page buffer, then a
 * stack ending at the top of RAM. It refuses files lacking the required functions, files with an
 * even function address, and images too big for the RAM or the staging buffer.
 */
#include "flash/algorithm_image.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <utility>

namespace nvkit::nvprobe {
namespace {

// Built-in routines (Thumb halfwords) for functions an FLM file may lack.
constexpr std::array<uint16_t, 1> kBreakPointCode{0xBE00};  // BKPT #0
// R0 = CRC over R2 bytes at R1 with polynomial R3, MSB first, from R0.
constexpr std::array<uint16_t, 15> kCrcCode{0xE00A, 0x780D, 0x062D, 0x4068, 0x2408,
                                            0x0040, 0xD300, 0x4058, 0x1E64, 0xD1FA,
                                            0x1C49, 0x1E52, 0x2A00, 0xD1F2, 0x4770};
// R0 = 0 when the R1 bytes at R0 all equal R2, else 1.
constexpr std::array<uint16_t, 11> kBlankCheckCode{0xE005, 0x7803, 0x1C40, 0x4293, 0xD001, 0x2001,
                                                   0x4770, 0x1E49, 0xD2F7, 0x2000, 0x4770};

// This floor applies after the file's STACK_SIZE has been rounded up to a multiple of 8.
constexpr uint32_t kMinStackSize = 32;

struct Symbols {
  FlashAlgoInfo info;
  // The FlashDevice record address, used so that the segment loaded there is not taken as code.
  uint32_t deviceRecord = kAbsent;
};

Symbols TakeSymbols(const FlmFile& file) {
  Symbols taken;
  FlashAlgoInfo& info = taken.info;
  // CheckPattern and BlankCheck both feed blankCheck, and when a file has both, the symbol that
  // comes later in the symbol table wins. Fields with no symbol keep their defaults: kAbsent, or
  // 64 for stackSize.
  const std::pair<const char*, uint32_t*> fields[] = {{"STACK_SIZE", &info.stackSize},
                                                      {"BreakPoint", &info.breakPoint},
                                                      {"Init", &info.init},
                                                      {"UnInit", &info.unInit},
                                                      {"CalculateCRC", &info.calculateCrc},
                                                      {"CheckPattern", &info.blankCheck},
                                                      {"BlankCheck", &info.blankCheck},
                                                      {"EraseChip", &info.eraseChip},
                                                      {"EraseSector", &info.eraseSector},
                                                      {"ProgramPage", &info.programPage},
                                                      {"Verify", &info.verify},
                                                      {"FlashDevice", &taken.deviceRecord}};
  for (const FlmSymbol& symbol : file.Symbols()) {
    for (const auto& [name, field] : fields) {
      if (symbol.name == name) *field = symbol.value;
    }
  }
  return taken;
}

// Returns the first section whose flags are exactly kSectionWriteAlloc and that holds either file
// data or zero-fill; its address becomes the static base.
const FlmSection* StaticDataSection(const FlmFile& file) {
  for (const FlmSection& section : file.Sections()) {
    if (section.flags == kSectionWriteAlloc &&
        (section.type == kSectionProgbits || section.type == kSectionNobits)) {
      return &section;
    }
  }
  return nullptr;
}

const FlmSegment* CodeSegment(const FlmFile& file, uint32_t deviceRecord) {
  for (const FlmSegment& segment : file.Segments()) {
    // The first load segment wins, except the one at the FlashDevice record address.
    if (segment.type == kSegmentLoad && segment.virtualAddress != deviceRecord) return &segment;
  }
  return nullptr;
}

bool AnyEven(const FlashAlgoInfo& info) {
  for (uint32_t address :
       {info.breakPoint, info.init, info.unInit, info.calculateCrc, info.blankCheck, info.eraseChip,
        info.eraseSector, info.programPage, info.verify}) {
    // Thumb function addresses carry bit 0, so any present even address rejects the file.
    if (address != kAbsent && address % 2 == 0) return true;
  }
  return false;
}

// Lays the needed built-in routines out in `prefix` and points their words at them; the
// prefix size rounded up to a multiple of 4.
uint32_t PlaceBuiltIns(FlashAlgoInfo& info, const FlashAlgoInfo& fromFile, uint32_t ramStart,
                       std::vector<uint8_t>& prefix) {
  auto place = [&](uint32_t FlashAlgoInfo::*field, std::span<const uint16_t> code) {
    if (fromFile.*field != kAbsent) return;
    // Each routine sits at the current end of the prefix, with bit 0 set. With all three missing,
    // BreakPoint lands at ramStart|1 (2 bytes), the CRC routine at ramStart+2|1 (30 bytes) and the
    // blank check at ramStart+32|1 (22 bytes), 54 bytes in all.
    info.*field = (ramStart + static_cast<uint32_t>(prefix.size())) | 1u;
    for (uint16_t halfword : code) {
      // Each halfword is stored low byte first.
      prefix.push_back(static_cast<uint8_t>(halfword));
      prefix.push_back(static_cast<uint8_t>(halfword >> 8));
    }
  };
  place(&FlashAlgoInfo::breakPoint, kBreakPointCode);
  place(&FlashAlgoInfo::calculateCrc, kCrcCode);
  place(&FlashAlgoInfo::blankCheck, kBlankCheckCode);
  // The prefix is padded with zeros so the file's bytes start on a 4-byte boundary: 54 bytes
  // become 56, and with every routine present the prefix stays 0.
  prefix.resize((prefix.size() + 3) & ~std::size_t{3}, 0);
  return static_cast<uint32_t>(prefix.size());
}

void Relocate(FlashAlgoInfo& info, const FlashAlgoInfo& fromFile, uint32_t base) {
  for (auto field :
       {&FlashAlgoInfo::init, &FlashAlgoInfo::unInit, &FlashAlgoInfo::eraseChip,
        &FlashAlgoInfo::eraseSector, &FlashAlgoInfo::programPage, &FlashAlgoInfo::verify,
        &FlashAlgoInfo::breakPoint, &FlashAlgoInfo::calculateCrc, &FlashAlgoInfo::blankCheck}) {
    // Only functions the file defines are moved; built-in ones keep their prefix addresses because
    // the file has kAbsent there. With a 56-byte prefix at 0x20000000, an Init at 0x5 becomes
    // 0x2000003D.
    if (fromFile.*field != kAbsent) info.*field = fromFile.*field + base;
  }
}

AlgorithmBuild Fail(std::string line, std::string reason) {
  return AlgorithmBuild{std::nullopt, std::move(line), std::move(reason)};
}

}  // namespace

AlgorithmBuild BuildAlgorithmImage(const FlmFile& file, const AlgorithmRam& ram) {
  const Symbols symbols = TakeSymbols(file);
  const FlashAlgoInfo& fromFile = symbols.info;
  const FlmSection* data = StaticDataSection(file);
  if (data == nullptr) return Fail("", "no writable data section");
  if (fromFile.init == kAbsent || fromFile.unInit == kAbsent || fromFile.eraseSector == kAbsent ||
      fromFile.programPage == kAbsent) {
    return Fail("Missing Flash Algorithms !",
                "Init, UnInit, EraseSector or ProgramPage is missing");
  }
  if (AnyEven(fromFile)) {
    return Fail("Flash Algorithms not in Thumb Code !", "a function address is even");
  }

  AlgorithmImage image;
  FlashAlgoInfo& info = image.info;
  // Every function starts as kAbsent; PlaceBuiltIns and Relocate then fill only what exists.
  info = FlashAlgoInfo{};
  const uint32_t prefixSize = PlaceBuiltIns(info, fromFile, ram.start, image.bytes);
  Relocate(info, fromFile, ram.start + prefixSize);
  // The data section is shifted by the same base as the code: ram.start plus the prefix.
  info.staticBase = data->address + ram.start + prefixSize;
  // A STACK_SIZE of 100 gives 104 and one of 20 gives 32; without the symbol the default 64 stays.
  info.stackSize = std::max((fromFile.stackSize + 7) & ~7u, kMinStackSize);
  info.stackTop = ram.start + ram.size;

  const FlmSegment* code = CodeSegment(file, symbols.deviceRecord);
  if (code == nullptr) return Fail("", "no loadable code segment");
  // The code's memory size, zero-fill included, plus the prefix, rounded up to 4 in 64 bits so a
  // huge memorySize cannot wrap.
  const uint64_t imageSize = (uint64_t{code->memorySize} + prefixSize + 3) & ~uint64_t{3};
  // Laid out from ram.start are the image, then the page buffer at bufferAddress, then the stack
  // ending at stackTop, and all three must fit in ram.size.
  if (uint64_t{ram.pageSize} + info.stackSize + imageSize > ram.size) {
    return Fail("Insufficient RAM for Flash Algorithms !",
                fmt::format("{} bytes of code, a {}-byte page and a {}-byte stack exceed the "
                            "{} bytes of RAM for algorithms",
                            imageSize, ram.pageSize, info.stackSize, ram.size));
  }
  info.bufferAddress = ram.start + static_cast<uint32_t>(imageSize);
  const std::string_view bytes = file.BytesAt(code->offset, code->fileSize);
  if (bytes.size() != code->fileSize) return Fail("", "the code segment is cut short");
  // The bytes actually staged, prefix plus fileSize, are checked against the host buffer rather
  // than imageSize.
  if (uint64_t{prefixSize} + code->fileSize > kStagingBufferSize) {
    return Fail("", "the code segment is larger than 64 KiB");
  }
  // Only fileSize bytes are copied; the remainder of memorySize counts in imageSize but is not
  // part of the bytes.
  image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
  return AlgorithmBuild{std::move(image), "", ""};
}

}  // namespace nvkit::nvprobe
