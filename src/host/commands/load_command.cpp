// nvdebug load FILE [ADDR]: connect, download an Intel HEX, ELF or binary image into target RAM,
// read it back and compare, disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "commands/image_argument.h"
#include "commands/target_memory.h"
#include "image/image.h"

namespace nvkit::host {
namespace {

bool Download(IdeSession& session, const image::Image& program) {
  for (const image::Segment& segment : program.segments) {
    if (!WriteTarget(session, AG_MEM_DOWNLOAD, segment.address, segment.bytes)) return false;
    fmt::print("Loaded {} bytes at 0x{:08X}.\n", segment.bytes.size(), segment.address);
  }
  return true;
}

// Reads every segment back from the target (past the driver's cache) and compares.
bool Verify(IdeSession& session, const image::Image& program) {
  for (const image::Segment& segment : program.segments) {
    if (!VerifyTarget(session, segment.address, segment.bytes, "image")) return false;
  }
  fmt::print("Verified {} bytes.\n", program.TotalBytes());
  return true;
}

int LoadImage(const HostOptions& options, const ImageArgument& argument) {
  const std::optional<image::Image> read = ReadImageArgument(argument);
  if (!read) return 1;
  const image::Image& program = *read;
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
  auto arguments = std::make_shared<ImageArgument>();
  AddImageArgument(*command, *arguments);
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(LoadImage(options, *arguments)); });
}

}  // namespace nvkit::host
