// A program image as address/bytes segments, read from Intel HEX, ELF or raw binary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::image {

struct Segment {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;

  uint64_t End() const { return uint64_t{address} + bytes.size(); }
};

// Segments sorted by address, none empty, none overlapping, adjacent ones merged.
struct Image {
  std::vector<Segment> segments;

  uint64_t TotalBytes() const;
};

enum class Format { kAuto, kIntelHex, kElf, kBinary };

// Either an image or a one-line error naming the file position at fault.
struct ReadResult {
  std::optional<Image> image;
  std::string error;

  explicit operator bool() const { return image.has_value(); }
  static ReadResult Fail(std::string message) { return {std::nullopt, std::move(message)}; }
};

ReadResult ReadIntelHex(std::string_view text);
// A 32-bit little-endian ARM executable: the file bytes of every PT_LOAD segment at its
// physical (load) address.
ReadResult ReadElf(std::span<const uint8_t> file);
ReadResult ReadBinary(std::span<const uint8_t> file, uint32_t baseAddress);

// Format from `format`, or with kAuto from the file name's extension, else from the contents.
ReadResult ReadImageFile(const std::filesystem::path& path, Format format = Format::kAuto,
                         uint32_t binaryBase = 0);

std::optional<Format> ParseFormatName(std::string_view name);  // "hex", "elf", "bin"

}  // namespace nvkit::image
