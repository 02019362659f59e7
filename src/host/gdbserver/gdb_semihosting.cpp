/*
 * Bridges semihosting into the GDB session. After a stop it checks whether the core halted on a
 * semihosting call and, when enabled, has the calls object carry it out against session memory,
 * reporting the exit code if the program exited. As the calls' console, it sends output to GDB as
 * O packets when so configured and a client is connected, otherwise to the server's stdout or
 * stderr. It gives the program no input.
 */
#include "gdbserver/gdb_semihosting.h"

#include <fmt/format.h>

#include <cstdio>

#include "gdbserver/rsp_framing.h"

namespace nvkit::host::gdb {

GdbSemihosting::GdbSemihosting(IdeSession& session, SemihostingConsole console,
                               const semihosting::ConfinedDirectory* files)
    : session_(session), console_(console), memory_(session), calls_(memory_, *this, files) {}

std::optional<GdbSemihosting::Call> GdbSemihosting::AfterStop() {
  const uint32_t pc = session_.ProgramCounter();
  if (!enabled_ || !HaltedOnSemihostingCall(session_, pc)) return std::nullopt;
  const auto result = ServeSemihostingCall(session_, calls_, pc);
  if (!result) {
    Notice("a semihosting call could not be carried out: the driver refused the registers");
    return std::nullopt;
  }
  // An empty exit code tells the caller to resume the run.
  return Call{result->exitCode};
}

std::optional<std::string> GdbSemihosting::Monitor(std::string_view command) {
  if (command == "semihosting enable" || command == "semihosting disable") {
    // Only the two exact commands reach this line, so the suffix alone tells which one it was.
    enabled_ = command.ends_with("enable");
    return fmt::format("Semihosting {}.\n", enabled_ ? "enabled" : "disabled");
  }
  if (command == "semihosting") {
    return fmt::format("Semihosting is {} (monitor semihosting enable|disable).\n",
                       enabled_ ? "enabled" : "disabled");
  }
  return std::nullopt;
}

void GdbSemihosting::Write(semihosting::ConsoleStream stream, std::string_view bytes) {
  if (console_ == SemihostingConsole::kGdb && client_ != nullptr && !client_->Gone()) {
    // GDB shows an O packet's hex payload as console text.
    client_->Send("O" + ToHex(bytes));
    return;
  }
  std::FILE* file = stream == semihosting::ConsoleStream::kOut ? stdout : stderr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Flushed at once so the program's output shows as it is produced rather than when the buffer
  // fills.
  std::fflush(file);
}

// GDB's console gives the program no input here: reads see the end of the input.
std::string GdbSemihosting::Read(std::size_t) {
  return {};
}

void GdbSemihosting::Notice(std::string_view text) {
  fmt::print(stderr, "nvdebug: gdbserver: semihosting: {}\n", text);
}

}  // namespace nvkit::host::gdb
