// FILE [ADDR] of the commands that download an image: Intel HEX or ELF by name or contents, or
// with ADDR a raw binary loaded there.
#pragma once

#include <nvkit/agdi.h>

#include <optional>
#include <string>
#include <vector>

#include "image/image.h"

namespace CLI {
class App;
}

namespace nvkit::host {

struct ImageArgument {
  std::string file;
  std::string address;  // empty: the image gives its addresses
};

// Adds FILE and ADDR to the command.
void AddImageArgument(CLI::App& command, ImageArgument& argument);

// The image, or nothing with the reason on stderr: unreadable, a file named .bin without ADDR,
// or data running past the end of the address space.
std::optional<image::Image> ReadImageArgument(const ImageArgument& argument);

// The image's segments as the driver's download ranges (they point into `program`).
std::vector<AgDownloadRange> DownloadRangesOf(const image::Image& program);

}  // namespace nvkit::host
