// Semihosting in a GDB session: a run that ends on BKPT 0xAB is a call the server carries out and
// resumes from, GDB seeing no stop; the program's exit becomes GDB's "exited with code N". The
// console goes to GDB (O packets, shown by GDB) or to the server's standard output. On by
// default; `monitor semihosting enable|disable` switches it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/session_semihosting.h"
#include "gdbserver/rsp_connection.h"
#include "semihosting/semihosting_calls.h"

namespace nvkit::host::gdb {

enum class SemihostingConsole { kGdb, kServer };

class GdbSemihosting : private semihosting::Console {
 public:
  GdbSemihosting(IdeSession& session, SemihostingConsole console,
                 const semihosting::ConfinedDirectory* files);

  // The client O packets go to (null: none connected; its output then goes to standard output).
  void SetClient(RspConnection* client) { client_ = client; }

  struct Call {
    std::optional<int> exitCode;  // none: resume the run
  };
  // After a run ended by itself: the call the core halted on, carried out; nothing when it was no
  // semihosting call (or semihosting is off) and GDB is to see the stop.
  std::optional<Call> AfterStop();

  // `monitor semihosting ...`: the text for GDB; nothing when `command` is not one of these.
  std::optional<std::string> Monitor(std::string_view command);

 private:
  void Write(semihosting::ConsoleStream stream, std::string_view bytes) override;
  std::string Read(std::size_t max) override;
  void Notice(std::string_view text) override;

  IdeSession& session_;
  SemihostingConsole console_;
  SessionMemory memory_;
  semihosting::SemihostingCalls calls_;
  RspConnection* client_ = nullptr;
  bool enabled_ = true;
};

}  // namespace nvkit::host::gdb
