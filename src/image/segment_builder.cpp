/*
 * Add collects pieces, each of which must end within the 32-bit address space. Build sorts them by
 * address, joins pieces that touch end to start into one segment and stops at the first overlap.
 * Build empties the builder only when it succeeds. TotalBytes sums the sizes of the built
 * segments.
 */
#include "image/segment_builder.h"

#include <fmt/format.h>

#include <algorithm>

namespace nvkit::image {

namespace {
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
}

bool SegmentBuilder::Add(uint32_t address, std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.empty()) return true;
  // The end is computed in 64 bits so it cannot wrap: 16 bytes at 0xFFFFFFF0 end exactly at 2^32
  // and pass, while 17 bytes fail.
  if (uint64_t{address} + bytes.size() > kAddressSpace) {
    error = fmt::format("{} bytes at 0x{:08X} run past the 32-bit address space", bytes.size(),
                        address);
    return false;
  }
  pieces_.push_back({address, {bytes.begin(), bytes.end()}});
  return true;
}

std::optional<Image> SegmentBuilder::Build(std::string& error) {
  // A stable sort keeps pieces with equal addresses in Add order, so the earlier-added piece is
  // the one reported as the data already given.
  std::stable_sort(pieces_.begin(), pieces_.end(),
                   [](const Segment& a, const Segment& b) { return a.address < b.address; });
  Image image;
  for (Segment& piece : pieces_) {
    if (!image.segments.empty()) {
      Segment& last = image.segments.back();
      // Empty pieces are never added, so a start below the last end is a real overlap; a piece of
      // 16 bytes at 0x100 followed by one at 0x110 becomes a single segment at 0x100.
      if (piece.address < last.End()) {
        error = fmt::format("data at 0x{:08X} overlaps data already given for 0x{:08X}-0x{:08X}",
                            piece.address, last.address, last.End() - 1);
        return std::nullopt;
      }
      if (piece.address == last.End()) {
        last.bytes.insert(last.bytes.end(), piece.bytes.begin(), piece.bytes.end());
        continue;
      }
    }
    image.segments.push_back(std::move(piece));
  }
  pieces_.clear();
  return image;
}

uint64_t Image::TotalBytes() const {
  uint64_t total = 0;
  for (const Segment& segment : segments) total += segment.bytes.size();
  return total;
}

}  // namespace nvkit::image
