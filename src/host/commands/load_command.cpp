// nvdebug load FILE [ADDR]: connect, download an Intel HEX, ELF or binary image into target RAM,
// read it back and compare, disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "commands/host_command.h"
#include "commands/number_argument.h"
#include "commands/target_memory.h"
#include "image/image.h"

namespace nvkit::host {
namespace {

struct LoadArguments {
  std::string file;
  std::string address;  // empty: the image gives its addresses
};

bool NamedBinary(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".bin";
}

// A binary image needs ADDR; ADDR makes FILE a binary image.
image::ReadResult ReadImage(const LoadArguments& arguments) {
  const std::filesystem::path path(arguments.file);
  if (arguments.address.empty()) {
    if (NamedBinary(path)) return image::ReadResult::Fail("a binary image needs ADDR");
    return image::ReadImageFile(path);
  }
  return image::ReadImageFile(path, image::Format::kBinary, *ParseNumber(arguments.address));
}

bool Download(IdeSession& session, const image::Image& program) {
  for (const image::Segment& segment : program.segments) {
    if (!WriteTarget(session, AG_MEM_DOWNLOAD, segment.address, segment.bytes)) return false;
    fmt::print("Loaded {} bytes at 0x{:08X}.\n", segment.bytes.size(), segment.address);
  }
  return true;
}

// Reads every segment back from the target (past the driver's cache) and compares.
bool Verify(IdeSession& session, const image::Image& program) {
  session.InvalidateCaches();
  for (const image::Segment& segment : program.segments) {
    const auto bytes =
        ReadTarget(session, segment.address, static_cast<uint32_t>(segment.bytes.size()));
    if (!bytes) return false;
    const auto [got, wanted] = std::mismatch(bytes->begin(), bytes->end(), segment.bytes.begin());
    if (got != bytes->end()) {
      fmt::print(stderr, "nvdebug: verify failed at 0x{:08X}: target 0x{:02X}, image 0x{:02X}\n",
                 segment.address + static_cast<uint32_t>(got - bytes->begin()), *got, *wanted);
      return false;
    }
  }
  fmt::print("Verified {} bytes.\n", program.TotalBytes());
  return true;
}

int LoadImage(const HostOptions& options, const LoadArguments& arguments) {
  const image::ReadResult read = ReadImage(arguments);
  if (!read) {
    fmt::print(stderr, "nvdebug: {}\n", read.error);
    return 1;
  }
  const image::Image& program = *read.image;
  if (program.segments.empty()) {
    fmt::print(stderr, "nvdebug: {}: the image holds no data to load\n", arguments.file);
    return 1;
  }
  for (const image::Segment& segment : program.segments) {
    if (!RangeFits(segment.address, segment.bytes.size())) return 1;
  }
  return RunConnected(options, [&](IdeSession& session) {
    // As an IDE that knows the flash ranges: the driver leaves them to the flash download.
    session.DebugState().flags |= AG_STATE_FLASH_AWARE;
    return Download(session, program) && Verify(session, program) ? 0 : 1;
  });
}

}  // namespace

void AddLoadCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "load",
      "Connect, download an image into target RAM, read it back and compare, and disconnect. "
      "FILE is Intel HEX or ELF (by its name or contents); with ADDR it is a raw binary "
      "loaded at ADDR");
  auto arguments = std::make_shared<LoadArguments>();
  command->add_option("FILE", arguments->file, "image file")->required();
  command->add_option("ADDR", arguments->address, "load address of a binary image")
      ->check(NumberText());
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(LoadImage(options, *arguments)); });
}

}  // namespace nvkit::host
