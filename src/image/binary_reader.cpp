/*
 * Turns a raw binary file into an image whose bytes start at `baseAddress`, with an empty file
 * refused before the segment builder sees it.
 */
#include <fmt/format.h>

#include "image/image.h"
#include "image/segment_builder.h"

namespace nvkit::image {

ReadResult ReadBinary(std::span<const uint8_t> file, uint32_t baseAddress) {
  if (file.empty()) return ReadResult::Fail("binary file is empty");
  SegmentBuilder builder;
  std::string error;
  if (!builder.Add(baseAddress, file, error)) return ReadResult::Fail(error);
  auto image = builder.Build(error);
  return {std::move(image), error};
}

}  // namespace nvkit::image
