// nvdebug write ADDR HEX: connect, write the bytes of the hex string to target memory, read them
// back and compare (the reports carry no checksum), disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "commands/number_argument.h"
#include "commands/space_address.h"
#include "commands/target_memory.h"

namespace nvkit::host {
namespace {

// Filled by CLI11 during parsing and shared with the callback through a shared_ptr, so they
// outlive AddWriteCommand.
struct WriteArguments {
  std::string address;
  std::string bytes;
  bool noVerify = false;
};

int WriteBytes(const HostOptions& options, const WriteArguments& arguments) {
  // The dereferences rely on the AddressText and HexBytesText checks having accepted both texts
  // before the callback runs.
  const uint32_t address = *ParseTargetAddress(arguments.address);
  const std::vector<uint8_t> bytes = *ParseHexBytes(arguments.bytes);
  // Checked before connecting, so a range past 0xFFFFFFFF never opens a session.
  if (!RangeFits(address, bytes.size())) return 1;
  return RunConnected(options, [&](IdeSession& session) {
    // WriteTarget has already printed the failure, so only the exit code is returned.
    if (!WriteTarget(session, AG_MEM_WRITE, address, bytes)) return 1;
    // Memory-mapped registers may read back differently from what was written, which is what
    // --no-verify is for.
    if (!arguments.noVerify && !VerifyTarget(session, address, bytes, "written")) {
      return CommandFailed(
          "the bytes written did not read back (for registers that read back otherwise, use "
          "--no-verify)");
    }
    // The address appears in the target's notation, for example "D:0x30" on an 8051 target.
    fmt::print("Wrote {} bytes at {}.\n", bytes.size(),
               TargetAddressText(session.Family(), address));
    return 0;
  });
}

}  // namespace

void AddWriteCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "write",
      "Connect, write the bytes of HEX to target memory at ADDR, read them back and compare, and "
      "disconnect");
  auto arguments = std::make_shared<WriteArguments>();
  command
      ->add_option("ADDR", arguments->address,
                   "start address (decimal, or hex with 0x; 8051: C:, D:, I:, X:, S: before it)")
      ->required()
      ->check(AddressText());
  command
      ->add_option("HEX", arguments->bytes,
                   "the bytes in order as hexadecimal pairs: deadbeef writes de ad be ef")
      ->required()
      ->check(HexBytesText());
  command->add_flag("--no-verify", arguments->noVerify, "do not read the bytes back and compare");
  // The command's exit code travels out of CLI11 inside the RuntimeError, so every outcome, 0
  // included, is thrown.
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(WriteBytes(options, *arguments)); });
}

}  // namespace nvkit::host
