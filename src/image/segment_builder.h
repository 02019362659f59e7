// Collects pieces of an image in any order and turns them into sorted, merged segments,
// refusing overlaps so that no byte of the input silently replaces another.
#pragma once

#include <string>

#include "image/image.h"

namespace nvkit::image {

class SegmentBuilder {
 public:
  // False with `error` set when the piece runs past 4 GiB.
  bool Add(uint32_t address, std::span<const uint8_t> bytes, std::string& error);
  // Sorted and merged; nothing with `error` set when two pieces overlap.
  std::optional<Image> Build(std::string& error);

 private:
  std::vector<Segment> pieces_;
};

}  // namespace nvkit::image
