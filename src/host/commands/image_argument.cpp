/*
 * Turns the FILE [ADDR] arguments of the download commands into an image and then into the
 * driver's download ranges. AddImageArgument binds both arguments to one ImageArgument.
 * ReadImageArgument reads it and refuses it when the read fails, when there are no segments, or
 * when RangeFits rejects a segment. DownloadRangesOf then maps the accepted image's segments onto
 * ranges that point into its bytes.
 */
#include "commands/image_argument.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "commands/number_argument.h"
#include "commands/target_memory.h"

namespace nvkit::host {
namespace {

// The extension is compared case-blind, so "APP.BIN" counts as binary just as "app.bin" does.
bool NamedBinary(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".bin";
}

// A binary image needs ADDR; ADDR makes FILE a binary image.
image::ReadResult ReadImage(const ImageArgument& argument) {
  const std::filesystem::path path(argument.file);
  if (argument.address.empty()) {
    // Without ADDR a .bin name is refused, not handed to the reader to guess a format for it.
    if (NamedBinary(path)) return image::ReadResult::Fail("a binary image needs ADDR");
    return image::ReadImageFile(path);
  }
  // ADDR here has passed the NumberText check set up in AddImageArgument, and the result of
  // ParseNumber is dereferenced on that basis.
  return image::ReadImageFile(path, image::Format::kBinary, *ParseNumber(argument.address));
}

}  // namespace

void AddImageArgument(CLI::App& command, ImageArgument& argument) {
  command.add_option("FILE", argument.file, "image file")->required();
  command.add_option("ADDR", argument.address, "load address of a binary image")
      ->check(NumberText());
}

std::optional<image::Image> ReadImageArgument(const ImageArgument& argument) {
  image::ReadResult read = ReadImage(argument);
  if (!read) {
    fmt::print(stderr, "nvdebug: {}\n", read.error);
    return std::nullopt;
  }
  // Nothing to load is a mistake (an empty or truncated file), never a load that succeeded.
  if (read.image->segments.empty()) {
    fmt::print(stderr, "nvdebug: {}: the image holds no data to load\n", argument.file);
    return std::nullopt;
  }
  for (const image::Segment& segment : read.image->segments) {
    // The first segment that RangeFits rejects ends the read, and no image is returned.
    if (!RangeFits(segment.address, segment.bytes.size())) return std::nullopt;
  }
  return std::move(*read.image);
}

std::vector<AgDownloadRange> DownloadRangesOf(const image::Image& program) {
  std::vector<AgDownloadRange> ranges;
  // Every range carries the image's total byte count, not just its own length.
  const auto total = static_cast<uint32_t>(program.TotalBytes());
  for (const image::Segment& segment : program.segments) {
    // The data pointer aims into the segment's bytes, so the ranges are valid only while `program`
    // lives unchanged.
    ranges.push_back(AgDownloadRange{segment.address, static_cast<uint32_t>(segment.bytes.size()),
                                     segment.bytes.data(), total});
  }
  return ranges;
}

}  // namespace nvkit::host
