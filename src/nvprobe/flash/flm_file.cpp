/*
 * Parses an FLM flash algorithm as a 32-bit ELF image held in memory. The header fixes the byte
 * order and the table offsets; then the section headers are read and named from the section-name
 * string table, the program headers are read, and the symbol table is read last. Each table is
 * bounds-checked against the file before it is read, and every multi-byte field goes through Half
 * and Word, so both byte orders work. The result owns its bytes, and the reader limits the file's
 * size before any parsing.
 */
#include "flash/flm_file.h"

#include <fmt/format.h>

#include "platform/file_text.h"

namespace nvkit::nvprobe {
namespace {

// The sizes of the 32-bit ELF header, section header, program header and symbol entry.
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kProgramHeaderSize = 32;
constexpr uint32_t kSymbolSize = 16;
// ET_EXEC and EM_ARM in the ELF header; an EI_DATA value of 2 marks big-endian data.
constexpr uint16_t kExecutable = 2;
constexpr uint16_t kMachineArm = 40;
constexpr uint8_t kBigEndianData = 2;
constexpr std::size_t kMaxNameLength = 512;
// FLM files are a few KiB; anything this large is not one.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

bool InFile(const std::string& bytes, uint64_t offset, uint64_t size) {
  // The offset is checked first, so bytes.size() - offset cannot wrap: offset 40 with size 20 in a
  // 50-byte file fails.
  return offset <= bytes.size() && size <= bytes.size() - offset;
}

}  // namespace

uint16_t FlmFile::Half(std::string_view bytes, std::size_t at) const {
  const auto b0 = static_cast<uint8_t>(bytes[at]);
  const auto b1 = static_cast<uint8_t>(bytes[at + 1]);
  // The bytes 0x28 0x00 read as 40 in little-endian and as 0x2800 in big-endian.
  return static_cast<uint16_t>(bigEndian_ ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

uint32_t FlmFile::Word(std::string_view bytes, std::size_t at) const {
  // A word is two halves; in little-endian the high half sits at at+2, so the bytes 01 02 03 04
  // give 0x04030201.
  const uint32_t high = Half(bytes, at + (bigEndian_ ? 0 : 2));
  const uint32_t low = Half(bytes, at + (bigEndian_ ? 2 : 0));
  return (high << 16) | low;
}

std::string_view FlmFile::BytesAt(uint32_t offset, uint32_t count) const {
  // An offset past the end yields an empty view, so substr never throws; substr itself shortens
  // count at the end.
  if (offset >= bytes_.size()) return {};
  return std::string_view(bytes_).substr(offset, count);
}

const FlmSymbol* FlmFile::FindSymbol(std::string_view name) const {
  for (const FlmSymbol& symbol : symbols_) {
    if (symbol.name == name) return &symbol;
  }
  return nullptr;
}

std::optional<FlmFile> FlmFile::Parse(std::string bytes, std::string& error) {
  FlmFile file;
  file.bytes_ = std::move(bytes);
  // NameSections must run between these steps, because ReadSymbols finds ".symtab" and ".strtab"
  // by name.
  if (!file.ReadHeader(error) || !file.ReadSections(error)) return std::nullopt;
  file.NameSections();
  if (!file.ReadSegments(error) || !file.ReadSymbols(error)) return std::nullopt;
  return file;
}

bool FlmFile::ReadHeader(std::string& error) {
  // The size is checked first, so the header fields at fixed offsets up to byte 51 are in range.
  if (bytes_.size() < kHeaderSize) {
    error = fmt::format("{} bytes are too short for an ELF header", bytes_.size());
    return false;
  }
  if (bytes_.compare(0, 4,
                     "\x7F"
                     "ELF") != 0) {
    error = "not an ELF file";
    return false;
  }
  // EI_DATA at index 5 sets the byte order for every later field, the header's own included.
  bigEndian_ = static_cast<uint8_t>(bytes_[5]) == kBigEndianData;
  const std::string_view header(bytes_.data(), kHeaderSize);
  if (Half(header, 16) != kExecutable) {
    error = "not an executable ELF file";
    return false;
  }
  if (Half(header, 18) != kMachineArm) {
    error = fmt::format("ELF file for machine {}, not ARM", Half(header, 18));
    return false;
  }
  // e_phoff, e_shoff, e_phnum and e_shnum; the tables they point to are checked when they are
  // read.
  segmentOffset_ = Word(header, 28);
  sectionOffset_ = Word(header, 32);
  segmentCount_ = Half(header, 44);
  sectionCount_ = Half(header, 48);
  return true;
}

bool FlmFile::ReadSections(std::string& error) {
  // The product is computed in 64 bits, so 65535 headers of 40 bytes cannot wrap.
  if (!InFile(bytes_, sectionOffset_, uint64_t{sectionCount_} * kSectionHeaderSize)) {
    error = "section headers lie outside the file";
    return false;
  }
  for (uint32_t i = 0; i < sectionCount_; ++i) {
    const std::string_view entry(bytes_.data() + sectionOffset_ + i * kSectionHeaderSize,
                                 kSectionHeaderSize);
    FlmSection section;
    section.nameOffset = Word(entry, 0);
    section.type = Word(entry, 4);
    section.flags = Word(entry, 8);
    section.address = Word(entry, 12);
    section.offset = Word(entry, 16);
    section.size = Word(entry, 20);
    sections_.push_back(section);
  }
  return true;
}

std::string FlmFile::NameAt(uint64_t offset) const {
  std::string name;
  // Stops at a NUL, at the end of the file or at 512 characters, so a name without a terminator is
  // cut short rather than read past the end.
  while (offset < bytes_.size() && bytes_[offset] != '\0' && name.size() < kMaxNameLength) {
    name.push_back(bytes_[offset++]);
  }
  return name;
}

// The section-name table is the last string table that names itself ".shstrtab" (section 0
// when none does); e_shstrndx is not trusted.
void FlmFile::NameSections() {
  if (sections_.empty()) return;
  const FlmSection* names = &sections_[0];
  for (const FlmSection& section : sections_) {
    if (section.type == kSectionStrtab &&
        NameAt(uint64_t{section.offset} + section.nameOffset) == ".shstrtab") {
      // Each later match overwrites the earlier one, so the last qualifying table is used.
      names = &section;
    }
  }
  const uint64_t base = names->offset;
  for (FlmSection& section : sections_) {
    // Sections with a name offset of 0 keep an empty name.
    if (section.nameOffset != 0) section.name = NameAt(base + section.nameOffset);
  }
}

bool FlmFile::ReadSegments(std::string& error) {
  if (!InFile(bytes_, segmentOffset_, uint64_t{segmentCount_} * kProgramHeaderSize)) {
    error = "program headers lie outside the file";
    return false;
  }
  for (uint32_t i = 0; i < segmentCount_; ++i) {
    const std::string_view entry(bytes_.data() + segmentOffset_ + i * kProgramHeaderSize,
                                 kProgramHeaderSize);
    // The fields are p_type, p_offset, p_vaddr, p_filesz and p_memsz; p_paddr at offset 12 is
    // skipped.
    segments_.push_back(FlmSegment{Word(entry, 0), Word(entry, 4), Word(entry, 8), Word(entry, 16),
                                   Word(entry, 20)});
  }
  return true;
}

// Without ".symtab" and ".strtab" the file has no symbols (the loads then fail on the missing
// `FlashDevice`).
bool FlmFile::ReadSymbols(std::string& error) {
  const FlmSection* table = nullptr;
  const FlmSection* strings = nullptr;
  for (const FlmSection& section : sections_) {
    if (section.name == ".symtab") table = &section;
    if (section.name == ".strtab") strings = &section;
  }
  // Missing or empty tables are not an error: Parse succeeds and the file has no symbols.
  if (table == nullptr || strings == nullptr || table->offset == 0 || table->size == 0 ||
      strings->offset == 0 || strings->size == 0) {
    return true;
  }
  if (!InFile(bytes_, table->offset, table->size) ||
      !InFile(bytes_, strings->offset, strings->size)) {
    error = "the symbol table lies outside the file";
    return false;
  }
  const std::string_view names(bytes_.data() + strings->offset, strings->size);
  // A trailing partial entry is ignored, so a 40-byte table yields two symbols.
  for (uint32_t i = 0; i < table->size / kSymbolSize; ++i) {
    const std::string_view entry(bytes_.data() + table->offset + i * kSymbolSize, kSymbolSize);
    FlmSymbol symbol;
    const uint32_t nameOffset = Word(entry, 0);
    if (nameOffset < names.size()) {
      const std::string_view rest = names.substr(nameOffset);
      // find gives npos when no NUL follows, and min then limits the name to 512 characters.
      symbol.name = std::string(rest.substr(0, std::min(rest.find('\0'), kMaxNameLength)));
    }
    // st_value at offset 4 and st_size at offset 8 of each 16-byte entry.
    symbol.value = Word(entry, 4);
    symbol.size = Word(entry, 8);
    symbols_.push_back(std::move(symbol));
  }
  return true;
}

std::optional<FlmFile> ReadFlmFile(const std::string& path, std::string& error) {
  // The size is checked before a byte is read: a device or a FIFO named as the algorithm
  // cannot feed or block the loader.
  platform::FileRead read = platform::ReadFileLimited(path, kMaxFileSize);
  // Tested before the general failure, so an oversized file's message gives its size.
  if (read.status == platform::FileReadStatus::TooLarge) {
    error = fmt::format("{} bytes are too large for a flash algorithm", read.size);
    return std::nullopt;
  }
  if (!read) {
    // An empty error from the reader falls back to a generic reason.
    error = read.error.empty() ? "cannot open or read the file" : read.error;
    return std::nullopt;
  }
  // The bytes are moved into the parsed file, which keeps them for BytesAt.
  return FlmFile::Parse(std::move(read.bytes), error);
}

}  // namespace nvkit::nvprobe
