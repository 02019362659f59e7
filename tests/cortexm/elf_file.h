// A small ELF32 reader for the tests: program headers, sections and symbols of the cross-built
// fixtures, in either byte order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nvkit::test {

struct ElfSegment {
  uint32_t type = 0;
  uint32_t virtualAddress = 0;
  uint32_t physicalAddress = 0;
  uint32_t memorySize = 0;
  std::vector<uint8_t> bytes;  // the file part (p_filesz bytes)
};

struct ElfSection {
  std::string name;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t address = 0;
};

struct ElfFile {
  static constexpr uint32_t kLoad = 1;

  bool bigEndian = false;
  uint16_t type = 0;
  uint16_t machine = 0;
  std::vector<ElfSegment> segments;
  std::vector<ElfSection> sections;
  std::map<std::string, uint32_t> symbols;
  std::map<std::string, uint32_t> symbolSizes;

  const ElfSection* Section(const std::string& name) const;
  // The file bytes at virtual address `address` (inside one segment), or nothing.
  std::optional<std::vector<uint8_t>> BytesAt(uint32_t address, uint32_t size) const;
  uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) const;
};

// Nothing when the file cannot be read or is not a 32-bit ELF file.
std::optional<ElfFile> ReadElfFile(const std::string& path);

}  // namespace nvkit::test
