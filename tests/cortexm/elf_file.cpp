/*
 * Parses a 32-bit ELF file into segments with their file bytes, sections named from the
 * section-name string table, and name-to-value and name-to-size maps taken from every symbol
 * table. All field reads go through Reader, which applies the file's byte order and checks bounds.
 */
#include "elf_file.h"

#include <fstream>
#include <iterator>

namespace nvkit::test {
namespace {

class Reader {
 public:
  // Holds a reference to the bytes, so the vector must outlive the Reader.
  Reader(const std::vector<uint8_t>& data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

  bool Has(size_t offset, size_t size) const {
    // Written as a subtraction so that offset plus size cannot overflow.
    return offset <= data_.size() && size <= data_.size() - offset;
  }
  uint32_t Value(size_t offset, size_t size) const {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      // Little-endian reads start with the highest-addressed byte, so bytes 78 56 34 12 give
      // 0x12345678; big-endian reads them in order.
      const size_t index = bigEndian_ ? i : size - 1 - i;
      value = (value << 8) | data_[offset + index];
    }
    return value;
  }
  uint32_t U32(size_t offset) const { return Value(offset, 4); }
  uint16_t U16(size_t offset) const { return static_cast<uint16_t>(Value(offset, 2)); }
  std::string String(size_t offset) const {
    std::string text;
    // Stops at a NUL or at the end of the data.
    while (offset < data_.size() && data_[offset] != 0) {
      text.push_back(static_cast<char>(data_[offset++]));
    }
    return text;
  }

 private:
  const std::vector<uint8_t>& data_;
  bool bigEndian_;
};

// ELF's section type for a symbol table.
constexpr uint32_t kSymbolTable = 2;

void ReadSymbols(const Reader& reader, const std::vector<uint32_t>& sectionOffsets,
                 const std::vector<uint32_t>& sectionSizes, const std::vector<uint32_t>& links,
                 size_t symtab, ElfFile& elf) {
  const uint32_t stringOffset = sectionOffsets[links[symtab]];
  // Walks 16-byte entries whose name offset, value and size sit at 0, 4 and 8. A partial last
  // entry is ignored, and an entry outside the file ends the walk.
  for (uint32_t entry = 0; entry + 16 <= sectionSizes[symtab]; entry += 16) {
    const size_t at = sectionOffsets[symtab] + entry;
    if (!reader.Has(at, 16)) {
      return;
    }
    const std::string name = reader.String(stringOffset + reader.U32(at));
    // Unnamed entries, such as the null first entry, are skipped; a repeated name keeps the later
    // entry's values.
    if (!name.empty()) {
      elf.symbols[name] = reader.U32(at + 4);
      elf.symbolSizes[name] = reader.U32(at + 8);
    }
  }
}

}  // namespace

const ElfSection* ElfFile::Section(const std::string& name) const {
  for (const ElfSection& section : sections) {
    if (section.name == name) {
      return &section;
    }
  }
  return nullptr;
}

std::optional<std::vector<uint8_t>> ElfFile::BytesAt(uint32_t address, uint32_t size) const {
  for (const ElfSegment& segment : segments) {
    // The sum is taken in 64 bits so that an address near the top cannot wrap. Only file bytes
    // count, so a range that reaches into a segment's memory-only tail gives nothing.
    if (address >= segment.virtualAddress &&
        uint64_t{address} + size <= uint64_t{segment.virtualAddress} + segment.bytes.size()) {
      const auto begin = segment.bytes.begin() + (address - segment.virtualAddress);
      return std::vector<uint8_t>(begin, begin + size);
    }
  }
  return std::nullopt;
}

uint32_t ElfFile::Word(const std::vector<uint8_t>& bytes, size_t offset) const {
  return Reader(bytes, bigEndian).U32(offset);
}

std::optional<ElfFile> ReadElfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  // An unreadable file yields no bytes and fails the 52-byte ELF32 header check; byte 4 must mark
  // the 32-bit class.
  if (data.size() < 52 || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F' ||
      data[4] != 1) {
    return std::nullopt;
  }
  ElfFile elf;
  // Any byte-order value other than 2 is read as little-endian.
  elf.bigEndian = data[5] == 2;
  const Reader reader(data, elf.bigEndian);
  elf.type = reader.U16(16);
  elf.machine = reader.U16(18);
  const uint32_t phoff = reader.U32(28);
  const uint32_t shoff = reader.U32(32);
  const uint16_t phnum = reader.U16(44);
  const uint16_t shnum = reader.U16(48);
  const uint16_t shstrndx = reader.U16(50);
  // Each 32-byte program header must lie in the file, and so must its segment's file bytes, or the
  // whole read fails.
  for (uint32_t i = 0; i < phnum; ++i) {
    const size_t at = phoff + 32 * i;
    if (!reader.Has(at, 32)) {
      return std::nullopt;
    }
    ElfSegment segment{
        reader.U32(at), reader.U32(at + 8), reader.U32(at + 12), reader.U32(at + 20), {}};
    const uint32_t offset = reader.U32(at + 4);
    const uint32_t fileSize = reader.U32(at + 16);
    if (!reader.Has(offset, fileSize)) {
      return std::nullopt;
    }
    segment.bytes.assign(data.begin() + offset, data.begin() + offset + fileSize);
    elf.segments.push_back(std::move(segment));
  }
  std::vector<uint32_t> offsets, sizes, links, nameOffsets;
  for (uint32_t i = 0; i < shnum; ++i) {
    const size_t at = shoff + 40 * i;
    if (!reader.Has(at, 40)) {
      return std::nullopt;
    }
    nameOffsets.push_back(reader.U32(at));
    elf.sections.push_back({{}, reader.U32(at + 4), reader.U32(at + 8), reader.U32(at + 12)});
    offsets.push_back(reader.U32(at + 16));
    sizes.push_back(reader.U32(at + 20));
    links.push_back(reader.U32(at + 24));
  }
  // Without a valid section-name index, every section keeps an empty name.
  if (shstrndx < shnum) {
    for (size_t i = 0; i < elf.sections.size(); ++i) {
      elf.sections[i].name = reader.String(offsets[shstrndx] + nameOffsets[i]);
    }
  }
  // Every symbol table with a valid link is read, so several tables merge into one map.
  for (size_t i = 0; i < elf.sections.size(); ++i) {
    if (elf.sections[i].type == kSymbolTable && links[i] < shnum) {
      ReadSymbols(reader, offsets, sizes, links, i, elf);
    }
  }
  return elf;
}

}  // namespace nvkit::test
