// nvdebug read ADDR LEN: connect, print a hex dump of target memory, disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "commands/memory_dump.h"
#include "commands/number_argument.h"
#include "commands/space_address.h"
#include "commands/target_memory.h"

namespace nvkit::host {
namespace {

// More than a dump on a terminal is for: refused before anything is allocated.
constexpr uint32_t kMaxReadBytes = 16u << 20;

// The callback holds this in a shared_ptr, so the strings CLI11 fills stay alive after
// AddReadCommand returns.
struct ReadArguments {
  std::string address;
  std::string length;
};

int ReadAndDump(const HostOptions& options, const ReadArguments& arguments) {
  // Both dereferences assume the ADDR and LEN checks already accepted the text before the callback
  // runs.
  const uint32_t address = *ParseTargetAddress(arguments.address);
  const uint32_t length = *ParseNumber(arguments.length);
  // 16u << 20 is 16,777,216 bytes; it is checked before connecting, so an oversized LEN costs no
  // connection.
  if (length > kMaxReadBytes) {
    fmt::print(stderr, "nvdebug: LEN {} is above the limit of {} bytes\n", length, kMaxReadBytes);
    return 1;
  }
  // RangeFits is checked before connecting as well.
  if (!RangeFits(address, length)) return 1;
  return RunConnected(options, [&](IdeSession& session) {
    const auto bytes = ReadTarget(session, address, length);
    // A failed read gives status 1 without a message of its own here.
    if (!bytes) return 1;
    fmt::print("{}", FormatDump(address, *bytes, session.Family()));
    return 0;
  });
}

}  // namespace

void AddReadCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "read", "Connect, print LEN bytes of target memory from ADDR as a hex dump, and disconnect");
  auto arguments = std::make_shared<ReadArguments>();
  command
      ->add_option("ADDR", arguments->address,
                   "start address (decimal, or hex with 0x; 8051: C:, D:, I:, X:, S: before it)")
      ->required()
      ->check(AddressText());
  command->add_option("LEN", arguments->length, "number of bytes")->required()->check(NumberText());
  // The status, 0 included, reaches CLI11 as the exit code of the RuntimeError thrown from the
  // callback.
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(ReadAndDump(options, *arguments)); });
}

}  // namespace nvkit::host
