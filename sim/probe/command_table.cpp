/*
 * Maps each adapter command code to its handler and to the name used in log lines, found by a
 * linear scan of a fixed table.
 */
#include "sim/probe/command_table.h"

#include "sim/probe/command_codes.h"
#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

namespace {

constexpr CommandEntry kCommands[] = {
    {kIdentify, "identify", Identify},
    {kReadRegValue, "ReadRegValue", ReadRegValue},
    {kMemoryRead, "memory read", MemoryRead},
    {kStatusQuery, "status query", StatusQuery},
    {kRunCommand, "RunCommand", RunCommand},
    {kHaltReset, "halt-reset", HaltReset},
    {kConnect, "connect", Connect},
    {kDisconnect, "disconnect", Disconnect},
    {kWriteRegValue, "WriteRegValue", WriteRegValue},
    {kMemoryWrite, "memory write", MemoryWrite},
    {kBreakpointComparator, "breakpoint comparator", BreakpointComparator},
    {kGo, "go", Go},
    {kStop, "stop", Stop},
    {kSingleStep, "single step", SingleStep},
    {kSetSwdClock, "set SWD clock", SetSwdClock},
    {kRunningReset, "running reset", RunningReset},
};

}  // namespace

// Returns the first matching entry; a null result makes HandleCommand reply with a failure status
// and log the code as unknown.
const CommandEntry* FindCommand(uint16_t code) {
  for (const CommandEntry& entry : kCommands)
    if (entry.code == code) return &entry;
  return nullptr;
}

}  // namespace nvkit::sim::probe
