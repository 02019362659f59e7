// nvdebug's interactive session: one connection, many commands, one per line. Runs end at a
// breakpoint, a watchpoint, `halt`, Ctrl-C or the run time-out, and every stop prints one line
// "stopped at 0x<pc> <reason>", the pc as wide as the driver family's code addresses.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/session_dialect.h"
#include "ide/breakpoint_book.h"
#include "ide/ide_session.h"

namespace nvkit::host {

// Function and variable names of a symbol file with their driver addresses (Thumb bit cleared for
// functions).
using SymbolTable = std::map<std::string, uint32_t, std::less<>>;
// Empty with `error` set when the file cannot be read as a 32-bit ELF file.
SymbolTable ReadElfSymbols(const std::string& path, std::string& error);

// Set in the environment to "begin" or "end", every go asks for a stop itself at that edge of
// its run: as soon as it counts as running, before the driver has started it; or once the
// driver's run has come back, before the run counts as over. A halt, Ctrl-C or the run time-out
// typed just after "running" or just as the run stops lands there; tests use it to make those
// moments reproducible.
inline constexpr const char* kStopAtVariable = "NVDEBUG_TEST_STOP_AT";

enum class RunEdge { kNone, kBegin, kEnd };

struct SessionOptions {
  std::optional<std::chrono::milliseconds> runTimeout;  // a run longer than this is halted
  SymbolTable symbols;
  RunEdge stopAt = RunEdge::kNone;  // kStopAtVariable
};

// "stopped at 0x0000012A breakpoint", "stopped at 0x0062 step" (8051)
std::string StopLine(const SessionDialect& dialect, uint32_t pc, std::string_view reason);

class DebugSession {
 public:
  DebugSession(IdeSession& session, SessionOptions options);

  // Runs one command line; false when it failed (its error printed on stderr).
  bool Execute(const std::string& line);
  // Runs every line `next` gives until `quit` or the end (no line); the exit status (non-zero when
  // a command failed or the driver closed the connection).
  int RunScript(const std::function<std::optional<std::string>()>& next);
  // Stops a run in progress (any thread; the Ctrl-C handler calls it); false when halted.
  bool RequestStop();
  // A `halt` line read while a run goes on stops that run at once (any thread); true when it did.
  bool HaltDuringRun(const std::string& line);
  bool Closed() const { return session_.SessionClosedMessages() > 0; }

  bool Go(std::optional<uint32_t> until);
  bool Step(uint32_t count);

 private:
  bool Dispatch(const std::vector<std::string>& words);
  // Where break, go and delete point: a bare number is a code address.
  std::optional<uint32_t> CodeLocation(const std::string& text) const;
  // Where read, write and watch point: a bare number is the driver's address.
  std::optional<uint32_t> DataLocation(const std::string& text) const;
  std::optional<uint32_t> Symbol(const std::string& text) const;
  std::string Code(uint32_t address) const { return CodeAddressText(dialect_, address); }
  bool Break(const std::vector<std::string>& words);
  bool Delete(const std::vector<std::string>& words);
  bool Watch(const std::vector<std::string>& words);
  bool WatchFits(const WatchRequest& watch) const;
  bool Halt();
  bool Read(const std::vector<std::string>& words);
  bool Write(const std::vector<std::string>& words);
  bool Reset();
  bool List();
  // menu: the driver's menu; menu ENTRY: runs that entry.
  bool Menu(const std::vector<std::string>& words);
  bool Help();
  std::string StopReason(bool timedOut) const;
  bool BreakpointAt(uint32_t address) const;
  bool PassOverHit(std::optional<uint32_t> until);
  bool AfterRun();
  // A run or a step under way: stop requests reach the driver between these two.
  void BeginRun();
  void EndRun();

  IdeSession& session_;
  SessionOptions options_;
  SessionDialect dialect_;
  BreakpointBook breakpoints_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::mutex runMutex_;
  std::condition_variable runEnded_;
};

}  // namespace nvkit::host
