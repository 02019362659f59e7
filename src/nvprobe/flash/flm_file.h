// An FLM file read the way the loader reads it: the ELF header, section headers with their
// names, program headers and the symbol table, every multi-byte field in the file's byte order.
// Pure: the file's bytes in, a description or the reason it is unusable out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::nvprobe {

inline constexpr uint32_t kSectionStrtab = 3;
inline constexpr uint32_t kSectionProgbits = 1;
inline constexpr uint32_t kSectionNobits = 8;
inline constexpr uint32_t kSectionWriteAlloc = 3;
inline constexpr uint32_t kSegmentLoad = 1;

struct FlmSection {
  std::string name;
  uint32_t nameOffset = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t address = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct FlmSegment {
  uint32_t type = 0;
  uint32_t offset = 0;
  uint32_t virtualAddress = 0;
  uint32_t fileSize = 0;
  uint32_t memorySize = 0;
};

struct FlmSymbol {
  std::string name;  // empty when its name offset lies outside the string table
  uint32_t value = 0;
  uint32_t size = 0;
};

class FlmFile {
 public:
  // Nothing, with `error` saying what is wrong, when the bytes are not a usable ELF file for ARM.
  static std::optional<FlmFile> Parse(std::string bytes, std::string& error);

  bool BigEndian() const { return bigEndian_; }
  const std::vector<FlmSection>& Sections() const { return sections_; }
  const std::vector<FlmSegment>& Segments() const { return segments_; }
  const std::vector<FlmSymbol>& Symbols() const { return symbols_; }
  // The first symbol of that name, or nothing.
  const FlmSymbol* FindSymbol(std::string_view name) const;
  // Up to `count` file bytes from `offset` (fewer at the end of the file).
  std::string_view BytesAt(uint32_t offset, uint32_t count) const;
  // Multi-byte fields in the file's byte order.
  uint16_t Half(std::string_view bytes, std::size_t at) const;
  uint32_t Word(std::string_view bytes, std::size_t at) const;

 private:
  bool ReadHeader(std::string& error);
  bool ReadSections(std::string& error);
  void NameSections();
  bool ReadSegments(std::string& error);
  bool ReadSymbols(std::string& error);
  std::string NameAt(uint64_t offset) const;

  std::string bytes_;
  bool bigEndian_ = false;
  uint32_t sectionOffset_ = 0;
  uint32_t sectionCount_ = 0;
  uint32_t segmentOffset_ = 0;
  uint32_t segmentCount_ = 0;
  std::vector<FlmSection> sections_;
  std::vector<FlmSegment> segments_;
  std::vector<FlmSymbol> symbols_;
};

// Reads the file at `path` and parses it; `error` names what went wrong.
std::optional<FlmFile> ReadFlmFile(const std::string& path, std::string& error);

}  // namespace nvkit::nvprobe
