/*
 * Interprets nvdebug session commands against an IdeSession. RunScript pulls lines, Execute splits
 * them into words, and Dispatch routes on the first word to a handler that prints its result, or
 * reports through CommandFailed and gives false. Go and Step frame each run with BeginRun and
 * EndRun. Under runMutex_, the running_ and stopRequested_ flags let a `halt` line, the run
 * watchdog or a stopAt edge stop the target through RequestStop. Breakpoints and watchpoints are
 * kept by breakpoints_.
 */
#include "commands/debug_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "commands/driver_menu_view.h"
#include "commands/event_counters_view.h"
#include "commands/host_command.h"
#include "commands/memory_dump.h"
#include "commands/number_argument.h"
#include "commands/space_address.h"
#include "commands/target_memory.h"

namespace nvkit::host {
namespace {

// Splits on any run of whitespace, so "  go   main " gives {"go", "main"}, and a blank line gives
// no words.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Reports the failure and gives false, so a handler can refuse in a single return.
bool Refuse(const std::string& text) {
  CommandFailed(text);
  return false;
}

std::optional<uint16_t> AccessKind(const std::string& text) {
  if (text == "read") return AG_ACCESS_READ;
  if (text == "write") return AG_ACCESS_WRITE;
  if (text == "access") return AG_ACCESS_READ_WRITE;
  return std::nullopt;
}

}  // namespace

// Example: "stopped at <code address> breakpoint", with the address written in the dialect of the
// session's family.
std::string StopLine(const SessionDialect& dialect, uint32_t pc, std::string_view reason) {
  return fmt::format("stopped at {} {}\n", CodeAddressText(dialect, pc), reason);
}

DebugSession::DebugSession(IdeSession& session, SessionOptions options)
    : session_(session),
      options_(std::move(options)),
      dialect_(DialectOf(session.Family())),
      breakpoints_(session) {}

// Refuses when the name is not in the symbol map, so callers only need to return false on nothing.
std::optional<uint32_t> DebugSession::Symbol(const std::string& text) const {
  if (auto it = options_.symbols.find(text); it != options_.symbols.end()) return it->second;
  Refuse(fmt::format("'{}' is neither an address nor a symbol of the symbol file", text));
  return std::nullopt;
}

// A text that parses as an address is used as one before the symbol map is consulted, so such a
// text never reaches a symbol.
std::optional<uint32_t> DebugSession::CodeLocation(const std::string& text) const {
  if (auto address = ParseCodeLocation(dialect_, text)) return address;
  return Symbol(text);
}

std::optional<uint32_t> DebugSession::DataLocation(const std::string& text) const {
  if (auto address = ParseTargetAddress(text)) return address;
  return Symbol(text);
}

// Under the run's lock, so that no request reaches the driver once EndRun has marked the run over.
bool DebugSession::RequestStop() {
  std::lock_guard lock(runMutex_);
  // With no run in progress it gives false, so HaltDuringRun does not claim the line.
  if (!running_) return false;
  stopRequested_ = true;
  session_.GoStep(AG_GO_STOP, 0, nullptr);
  return true;
}

void DebugSession::BeginRun() {
  std::lock_guard lock(runMutex_);
  // The flag is cleared before running_ is set, so a stop request from an earlier run cannot be
  // taken for one made during this run.
  stopRequested_ = false;
  running_ = true;
}

// A request that came as the run ended found the driver done and stays pending there: it would
// end the next run at once. A step of no instructions clears it and keeps this stop's record.
void DebugSession::EndRun() {
  {
    std::lock_guard lock(runMutex_);
    running_ = false;
  }
  runEnded_.notify_all();
  // Nothing to clear when no stop was requested, or when the session is closed.
  if (!stopRequested_ || Closed()) return;
  // The zero-instruction step would overwrite the stop record, so the record is saved first and
  // put back after the step.
  const AgStopRecord stop = session_.DebugState().stop;
  session_.GoStep(AG_GO_STEP, 0, nullptr);
  session_.DebugState().stop = stop;
}

bool DebugSession::HaltDuringRun(const std::string& line) {
  // Only a line of exactly the one word "halt" counts, and only while a run is in progress.
  return Words(line) == std::vector<std::string>{"halt"} && RequestStop();
}

std::string DebugSession::StopReason(bool timedOut) const {
  if (timedOut) return "timeout";
  switch (session_.DebugState().stop.cause) {
    case AG_STOP_BREAKPOINT:
      // A requested stop comes back with the breakpoint cause, so stopRequested_ is what tells the
      // two apart.
      return stopRequested_ ? "halt request" : "breakpoint";
    case AG_STOP_READ_WATCH:
    case AG_STOP_OTHER_WATCH:
      return "watchpoint";
    default:
      break;
  }
  if (stopRequested_) return "halt request";
  // A driver that reports no cause stopped at a breakpoint when one lies at the PC.
  return BreakpointAt(session_.ProgramCounter()) ? "breakpoint" : "halt";
}

bool DebugSession::BreakpointAt(uint32_t address) const {
  const auto records = breakpoints_.Records();
  return std::any_of(records.begin(), records.end(), [address](const AgBreakpoint* bp) {
    // Watchpoint records (access kind) are left out, since only code breakpoints lie at a PC.
    return (bp->flags & AG_BP_KIND_MASK) != AG_BP_ACCESS && bp->address == address;
  });
}

// The driver ends the session after a failure it cannot recover from; nothing more can run.
bool DebugSession::AfterRun() {
  // Events are pumped first, so that a close done by the driver is seen by Closed().
  session_.Pump();
  if (Closed()) return Refuse("the driver closed the connection");
  return true;
}

// The session counts the hits a driver leaves uncounted, the run going on until the count.
bool DebugSession::PassOverHit(std::optional<uint32_t> until) {
  // Gives true only when the run should go on: the driver does not count hits, no stop was
  // requested, the session is open, the PC is not the until address, and PassHit accepts the hit.
  if (dialect_.driverCountsHits || stopRequested_) return false;
  session_.Pump();
  const uint32_t pc = session_.ProgramCounter();
  if (Closed() || (until && pc == *until)) return false;
  return breakpoints_.PassHit(pc);
}

bool DebugSession::Go(std::optional<uint32_t> until) {
  bool timedOut = false;
  std::thread watchdog;
  BeginRun();
  // Tells whoever drives the session that a `halt` or Ctrl-C now stops something.
  fmt::print("running\n");
  std::fflush(stdout);
  // A stop at the run's begin is requested while running_ is set, so it ends the run that follows
  // at once.
  if (options_.stopAt == RunEdge::kBegin) RequestStop();
  if (options_.runTimeout) {
    watchdog = std::thread([this, &timedOut] {
      std::unique_lock lock(runMutex_);
      if (!runEnded_.wait_for(lock, *options_.runTimeout, [this] { return !running_; })) {
        timedOut = true;
        // The lock is released before RequestStop, which takes runMutex_ itself.
        lock.unlock();
        RequestStop();
      }
    });
  }
  do {
    uint32_t address = until.value_or(0);
    // The flag is cleared before each GoStep, so after the loop it tells only whether the last run
    // failed to place the breakpoints.
    session_.DebugState().runFlags &= ~uint32_t{AG_RUN_BREAKPOINTS_NOT_PLACED};
    session_.GoStep(until ? AG_GO_UNTIL : AG_GO_RUN, 0, until ? &address : nullptr);
  } while (PassOverHit(until));
  // A stop at the run's end is requested after the run, so EndRun's zero-instruction step clears
  // it.
  if (options_.stopAt == RunEdge::kEnd) RequestStop();
  EndRun();
  // The join comes after EndRun, whose notify ends the watchdog's wait; timedOut is read only
  // after the join.
  if (watchdog.joinable()) watchdog.join();
  if (!AfterRun()) return false;
  if ((session_.DebugState().runFlags & AG_RUN_BREAKPOINTS_NOT_PLACED) != 0) {
    return Refuse("the run did not start: the breakpoints could not be placed");
  }
  // Reaching the until address without a stop request is reported as a breakpoint, whatever cause
  // the driver gives.
  if (until && session_.ProgramCounter() == *until && !stopRequested_) {
    fmt::print("{}", StopLine(dialect_, session_.ProgramCounter(), "breakpoint"));
  } else {
    fmt::print("{}", StopLine(dialect_, session_.ProgramCounter(), StopReason(timedOut)));
  }
  std::fflush(stdout);
  return true;
}

// Step by step, so that `halt` and Ctrl-C stop a long count between two steps as they stop a run.
bool DebugSession::Step(uint32_t count) {
  if (count == 0) return Refuse("N must be at least 1");
  BeginRun();
  for (uint32_t i = 0; i < count && !Closed(); ++i) {
    session_.GoStep(AG_GO_STEP, 1, nullptr);
    if (Closed()) break;
    // stopRequested_ is read after each step, so a `halt` that arrived during the step prints
    // "halt request" and ends the count.
    const bool stopped = stopRequested_;
    fmt::print("{}",
               StopLine(dialect_, session_.ProgramCounter(), stopped ? "halt request" : "step"));
    std::fflush(stdout);
    if (stopped) break;
  }
  EndRun();
  return AfterRun();
}

bool DebugSession::Break(const std::vector<std::string>& words) {
  if (words.size() < 2 || words.size() > 3) return Refuse("usage: break LOC [COUNT]");
  const auto address = CodeLocation(words[1]);
  if (!address) return false;
  // COUNT defaults to 1; a COUNT that is too large is refused with its limit rather than as a
  // plain bad number.
  std::optional<uint32_t> count = words.size() == 3 ? ParseNumber(words[2]) : 1u;
  if (words.size() == 3 && NumberTooLarge(words[2])) {
    return Refuse(fmt::format("COUNT {} is too large: at most {}", words[2], UINT32_MAX));
  }
  if (!count || *count == 0) return Refuse("COUNT must be a number above 0");
  const AgBreakpoint* bp = breakpoints_.AddBreak(*address, *count);
  if (bp == nullptr)
    return Refuse(fmt::format("the driver refused a breakpoint at {}", Code(*address)));
  fmt::print("breakpoint {} at {}\n", bp->number, Code(bp->address));
  return true;
}

bool DebugSession::Delete(const std::vector<std::string>& words) {
  if (words.size() != 2) return Refuse("usage: delete LOC|all");
  if (words[1] == "all") {
    fmt::print("deleted {}\n", breakpoints_.DeleteAll());
    return true;
  }
  const auto address = CodeLocation(words[1]);
  if (!address) return false;
  if (breakpoints_.Delete(*address) == 0) {
    return Refuse(fmt::format("no breakpoint at {}", Code(*address)));
  }
  fmt::print("deleted {}\n", Code(*address));
  return true;
}

// watch LOC [LEN] [read|write|access] [VALUE]: the first number is the length, the second the
// value to match.
bool DebugSession::Watch(const std::vector<std::string>& words) {
  if (words.size() < 2 || words.size() > 5)
    return Refuse("usage: watch LOC [LEN] [read|write|access] [VALUE]");
  if (!dialect_.hasWatchpoints) return Refuse("watch: this driver has no watchpoints");
  WatchRequest watch;
  const auto address = DataLocation(words[1]);
  if (!address) return false;
  watch.address = *address;
  bool sized = false;
  // Any order is taken: an access word sets the kind, the first number the length and the second
  // the value. In "watch 0x20000000 4 write 0x55", 4 is the size and 0x55 the value, and a third
  // number is refused.
  for (std::size_t i = 2; i < words.size(); ++i) {
    const auto number = ParseNumber(words[i]);
    if (auto kind = AccessKind(words[i])) {
      watch.kind = *kind;
    } else if (number && !sized) {
      watch.size = *number;
      sized = true;
    } else if (number && !watch.value) {
      watch.value = number;
    } else {
      return Refuse(fmt::format("'{}' is not a length, read, write, access or a value", words[i]));
    }
  }
  if (!WatchFits(watch)) return false;
  const AgBreakpoint* bp = breakpoints_.AddWatch(watch);
  fmt::print("watchpoint {} at 0x{:08X} size {}\n", bp->number, bp->address, bp->accessSize);
  return true;
}

// The driver would refuse the next run; refusing the watch says which one cannot be placed.
bool DebugSession::WatchFits(const WatchRequest& watch) const {
  if (!WatchableRange(watch.address, watch.size)) {
    return Refuse(fmt::format(
        "watch: cannot watch {} bytes at 0x{:08X}: the length must be a power of two up to 32768 "
        "and the address a multiple of it",
        watch.size, watch.address));
  }
  NvprobeDebugUnits units{};
  // When the driver cannot report its debug units, the watch is let through without the comparator
  // check.
  if (!session_.DebugUnits(units)) return true;
  const auto records = breakpoints_.Records();
  const auto watches = std::count_if(records.begin(), records.end(), [](const AgBreakpoint* bp) {
    return (bp->flags & AG_BP_KIND_MASK) == AG_BP_ACCESS;
  });
  // Example: with 4 comparators and 4 watch records, the new watch is refused.
  if (static_cast<uint32_t>(watches) < units.watchpointComparators) return true;
  return Refuse(fmt::format("watch: the target has {} watchpoint comparators, all in use",
                            units.watchpointComparators));
}

bool DebugSession::Read(const std::vector<std::string>& words) {
  if (words.size() != 3) return Refuse("usage: read ADDR LEN");
  const auto address = DataLocation(words[1]);
  const auto length = ParseNumber(words[2]);
  if (!address || !length) return Refuse("read: ADDR and LEN must be numbers");
  // The range is checked before any target read.
  if (!RangeFits(*address, *length)) return false;
  const auto bytes = ReadTarget(session_, *address, *length);
  if (!bytes) return false;
  fmt::print("{}", FormatDump(*address, *bytes, session_.Family()));
  return true;
}

bool DebugSession::Write(const std::vector<std::string>& words) {
  if (words.size() != 3) return Refuse("usage: write ADDR HEX");
  const auto address = DataLocation(words[1]);
  const auto bytes = ParseHexBytes(words[2]);
  if (!address || !bytes) return Refuse("write: ADDR must be a number and HEX pairs of digits");
  if (!RangeFits(*address, bytes->size())) return false;
  return WriteTarget(session_, AG_MEM_WRITE, *address, *bytes);
}

bool DebugSession::Reset() {
  // A non-zero result from Reset is a failure; AfterRun then catches a connection that the reset
  // closed.
  if (session_.Reset() != 0) return Refuse("the reset failed");
  return AfterRun();
}

bool DebugSession::Halt() {
  // A `halt` read during a run stops it from the input thread; here the target is halted.
  fmt::print("{}", StopLine(dialect_, session_.ProgramCounter(), "halt request"));
  return true;
}

bool DebugSession::List() {
  for (const AgBreakpoint* bp : breakpoints_.Records()) {
    if ((bp->flags & AG_BP_KIND_MASK) == AG_BP_ACCESS) {
      fmt::print("{}: watch 0x{:08X} size {}\n", bp->number, bp->address, bp->accessSize);
    } else {
      fmt::print("{}: break {} count {}\n", bp->number, Code(bp->address), bp->count);
    }
  }
  return true;
}

bool DebugSession::Menu(const std::vector<std::string>& words) {
  if (words.size() == 1) return PrintDriverMenu(session_) == 0;
  // The entry's text may hold blanks ("Debug Settings..."), and may be quoted.
  std::string entry = words[1];
  // The words are rejoined with single blanks, so repeated blanks in the entry collapse to one.
  for (std::size_t n = 2; n < words.size(); ++n) entry += " " + words[n];
  // Example: the words "\"Debug" and "Settings...\"" become Debug Settings... once the quotes are
  // stripped.
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
    entry = entry.substr(1, entry.size() - 2);
  }
  return RunMenuEntry(session_, entry) == 0;
}

bool DebugSession::Help() {
  fmt::print(
      "break LOC [COUNT]   stop at LOC (a number or a symbol) the COUNT-th time it is reached\n"
      "watch LOC [LEN] [read|write|access] [VALUE]   stop when the target accesses LOC\n"
      "delete N            remove breakpoint or watchpoint N\n"
      "list                the breakpoints and watchpoints\n"
      "go [LOC]            run (until LOC); a line 'halt' or Ctrl-C stops it\n"
      "step [N]            execute N instructions (1)\n"
      "halt                say where the target stands\n"
      "regs                the core registers\n"
      "read ADDR N         N bytes of target memory\n"
      "write ADDR HEX      bytes into target memory\n"
      "reset               reset the target\n"
      "trace               the trace event counters\n"
      "menu [ENTRY]        the driver's menu; with ENTRY run that entry\n"
      "help                this list\n");
  return true;
}

bool DebugSession::Dispatch(const std::vector<std::string>& words) {
  // words is never empty here, because Execute returns before Dispatch for a blank line.
  const std::string& name = words[0];
  if (name == "help") return Help();
  if (name == "break") return Break(words);
  if (name == "delete") return Delete(words);
  if (name == "watch") return Watch(words);
  if (name == "list") return List();
  if (name == "regs") return PrintRegisters(session_) == 0;
  if (name == "trace") return PrintEventCounters(session_) == 0;
  if (name == "read") return Read(words);
  if (name == "write") return Write(words);
  if (name == "reset") return Reset();
  if (name == "halt") return Halt();
  if (name == "menu") return Menu(words);
  if (name == "go") {
    if (words.size() > 2) return Refuse("usage: go [LOC]");
    std::optional<uint32_t> until;
    // An unknown LOC has already been refused by CodeLocation, so it only returns false.
    if (words.size() == 2 && !(until = CodeLocation(words[1]))) return false;
    return Go(until);
  }
  if (name == "step") {
    const auto count = words.size() == 2 ? ParseNumber(words[1]) : std::optional<uint32_t>(1);
    // A count of 0 passes this check and is refused by Step.
    if (words.size() > 2 || !count) return Refuse("usage: step [N]");
    return Step(*count);
  }
  return Refuse(fmt::format("unknown command '{}' ('help' lists the commands)", name));
}

bool DebugSession::Execute(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  // Blank lines and lines whose first word starts with '#' succeed without doing anything.
  if (words.empty() || words[0].starts_with('#')) return true;
  return Dispatch(words);
}

int DebugSession::RunScript(const std::function<std::optional<std::string>()>& next) {
  int status = 0;
  // The loop ends at the end of input, once the driver has closed the session, or at a line that
  // is only "quit". A failed command sets status 1, but the lines after it still run.
  for (std::optional<std::string> line; !Closed() && (line = next());) {
    if (Words(*line) == std::vector<std::string>{"quit"}) break;
    if (!Execute(*line)) status = 1;
    std::fflush(stdout);
  }
  return status;
}

}  // namespace nvkit::host
