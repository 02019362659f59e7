// nvdebug load FILE [ADDR]: connect, download an Intel HEX, ELF or binary image into target RAM,
// read it back and compare, disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "commands/image_argument.h"
#include "commands/flash_options_text.h"
#include "commands/space_address.h"
#include "commands/target_memory.h"
#include "gdbserver/flash_regions.h"
#include "image/image.h"

namespace nvkit::host {
namespace {

// 8051 code memory is flash: the driver accepts writes there and changes nothing, so a load
// would end in a verify failure that names no cause.
bool RefusedAsFlash51(IdeSession& session, const image::Image& program) {
  if (session.Family() != AG_FAMILY_8051) return false;
  for (const image::Segment& segment : program.segments) {
    const std::string where = TargetAddressText(AG_FAMILY_8051, segment.address);
    if (where.starts_with("C:")) {
      CommandFailed(fmt::format("{} is flash; use nvdebug flash", where));
      return true;
    }
  }
  return false;
}

bool Download(IdeSession& session, const image::Image& program) {
  for (const image::Segment& segment : program.segments) {
    if (!WriteTarget(session, AG_MEM_DOWNLOAD, segment.address, segment.bytes)) return false;
    fmt::print("Loaded {} bytes at {}.\n", segment.bytes.size(),
               TargetAddressText(session.Family(), segment.address));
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

// The first address of the image that lies in the flash the driver's algorithms program: a RAM
// download cannot change flash, and the driver's own refusal names no cause a user would see.
std::optional<uint32_t> FirstFlashAddress(const HostOptions& options,
                                          const image::Image& program) {
  if (options.target == "8051") return std::nullopt;
  std::vector<std::string> ignored;
  // The flash `nvdebug flash` would program with these options.
  const auto regions = gdb::FlashRegionsOf(
      DriverPathOf(options), FlashRunOptions(RunOptionsText(options), FlashChoices{}), ignored);
  for (const image::Segment& segment : program.segments) {
    const uint64_t end = uint64_t{segment.address} + segment.bytes.size();
    for (const gdb::FlashBlocks& region : regions) {
      const uint64_t regionEnd = uint64_t{region.start} + region.length;
      if (segment.address < regionEnd && region.start < end) {
        return std::max(segment.address, region.start);
      }
    }
  }
  return std::nullopt;
}

int LoadImage(const HostOptions& options, const ImageArgument& argument) {
  const std::optional<image::Image> read = ReadImageArgument(argument);
  if (!read) return 1;
  const image::Image& program = *read;
  if (const std::optional<uint32_t> flash = FirstFlashAddress(options, program)) {
    return CommandFailed(fmt::format("0x{:08X} is flash; use nvdebug flash", *flash));
  }
  return RunConnected(options, [&](IdeSession& session) {
    // As an IDE that knows the flash ranges: the driver leaves them to the flash download.
    session.DebugState().flags |= AG_STATE_FLASH_AWARE;
    if (RefusedAsFlash51(session, program)) return 1;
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
