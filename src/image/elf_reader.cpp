// ELF32 executables for ARM: every PT_LOAD segment's file bytes at its physical address,
// which is where a linker puts initialised data's load image (in flash) as well as code.
#include <fmt/format.h>

#include <cstring>

#include "image/image.h"
#include "image/segment_builder.h"

namespace nvkit::image {

namespace {

// The four identification bytes every ELF file starts with; CheckHeader compares them only after
// confirming the 52-byte header is present.
constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kElfClass32 = 1;
constexpr uint8_t kElfDataLittleEndian = 1;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kMachineArm = 40;
constexpr uint32_t kProgramLoad = 1;
// Sizes of an ELF32 file header and of one ELF32 program header entry.
constexpr size_t kHeaderSize = 52;
constexpr size_t kProgramHeaderSize = 32;

// Bounds-checked little-endian reads of the file.
class LittleEndianView {
 public:
  explicit LittleEndianView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // Checks the offset first and then compares the size against the bytes left, so offset + size is
  // never formed and cannot overflow; with a 100-byte file, Has(90, 20) fails because 20 > 10.
  bool Has(uint64_t offset, uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  // No bounds check here: every caller must have passed Has for the bytes it reads.
  uint16_t U16(size_t offset) const {
    return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  uint32_t U32(size_t offset) const {
    return static_cast<uint32_t>(U16(offset)) | static_cast<uint32_t>(U16(offset + 2)) << 16;
  }
  std::span<const uint8_t> Bytes(size_t offset, size_t size) const {
    return bytes_.subspan(offset, size);
  }

 private:
  std::span<const uint8_t> bytes_;
};

struct ProgramHeader {
  uint32_t type, offset, virtualAddress, physicalAddress, fileSize;
};

// Reads only the first 20 bytes of an entry (type, offset, virtual and physical address, file
// size); the memory size and flags are not used.
ProgramHeader ReadProgramHeader(const LittleEndianView& file, size_t at) {
  return {file.U32(at), file.U32(at + 4), file.U32(at + 8), file.U32(at + 12), file.U32(at + 16)};
}

// Empty when the identification and header fit a 32-bit little-endian ARM executable.
std::string CheckHeader(const LittleEndianView& file, std::span<const uint8_t> bytes) {
  // Passing Has(0, 52) first keeps bytes[4], bytes[5] and the halfwords at 16, 18, 28, 42 and 44
  // inside the file.
  if (!file.Has(0, kHeaderSize) || std::memcmp(bytes.data(), kElfMagic, 4) != 0)
    return "not an ELF file";
  if (bytes[4] != kElfClass32) return "not a 32-bit ELF file";
  if (bytes[5] != kElfDataLittleEndian) return "big-endian ELF files are not supported";
  if (file.U16(18) != kMachineArm) return fmt::format("ELF machine {} is not ARM", file.U16(18));
  if (file.U16(16) != kTypeExecutable)
    return fmt::format("ELF type {} is not an executable", file.U16(16));
  return {};
}

}  // namespace

ReadResult ReadElf(std::span<const uint8_t> bytes) {
  LittleEndianView file(bytes);
  if (std::string error = CheckHeader(file, bytes); !error.empty()) return ReadResult::Fail(error);
  // The ELF32 header fields for the program header table's offset, entry size and entry count.
  const uint32_t tableOffset = file.U32(28);
  const uint16_t entrySize = file.U16(42);
  const uint16_t count = file.U16(44);
  // Entries shorter than 32 bytes would let ReadProgramHeader read into the next entry; with no
  // entries, any size passes because nothing is read.
  if (count > 0 && entrySize < kProgramHeaderSize)
    return ReadResult::Fail(fmt::format("program header size {} is too small", entrySize));
  // Multiplied in 64 bits (at most 65535 × 65535), and checked once, so every header read in the
  // loop stays inside the file.
  if (!file.Has(tableOffset, uint64_t{entrySize} * count))
    return ReadResult::Fail("program header table lies outside the file");

  SegmentBuilder builder;
  std::string error;
  for (uint16_t i = 0; i < count; ++i) {
    // Entry i starts i × entrySize past the table; with the table at 52 and 32-byte entries, entry
    // 2 is at 116.
    ProgramHeader header = ReadProgramHeader(file, tableOffset + size_t{i} * entrySize);
    // Skips non-load headers and load segments with no file bytes, such as ones holding only
    // zero-initialised data.
    if (header.type != kProgramLoad || header.fileSize == 0) continue;
    if (!file.Has(header.offset, header.fileSize))
      return ReadResult::Fail(fmt::format("segment {} lies outside the file", i));
    // Places the bytes at the physical (load) address, not the virtual one, and prefixes any
    // builder error with the segment index.
    if (!builder.Add(header.physicalAddress, file.Bytes(header.offset, header.fileSize), error))
      return ReadResult::Fail(fmt::format("segment {}: {}", i, error));
  }
  auto image = builder.Build(error);
  if (!image) return ReadResult::Fail(error);
  // Fails an otherwise valid file whose load segments were all skipped, so a successful read
  // always holds some bytes.
  if (image->segments.empty()) return ReadResult::Fail("ELF file has no loadable bytes");
  return {std::move(image), {}};
}

}  // namespace nvkit::image
