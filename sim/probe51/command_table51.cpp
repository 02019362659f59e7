/*
 * Maps each 8051 command code to a log name and handler through a fixed table that is searched in
 * order. Several codes share one handler, which gets the request and so can read its code.
 */
#include "sim/probe51/command_table51.h"

#include "sim/probe51/command_codes51.h"
#include "sim/probe51/commands51.h"

namespace nvkit::sim::probe51 {

namespace {

// FindCommand returns the first match, so a duplicated code would never reach its later entry.
constexpr Command51Entry kCommands[] = {
    {kConnect, "Connect", Connect},
    {kDisconnect, "Disconnect", Disconnect},
    {kReset, "Reset", Reset},
    {kRun, "Run", Run},
    {kHalt, "Halt", Halt},
    {kStep, "Step", Step},
    {kEraseChip, "Erase chip", EraseChip},
    {kEraseWithCalibration, "Erase with calibration", EraseChip},
    {kSetBreakpoint, "Set breakpoint", SetBreakpoint},
    {kRemoveBreakpoint, "Remove breakpoint", RemoveBreakpoint},
    {kQueryStatus, "Query status", QueryStatus},
    {kReadSfr, "Read SFR", ReadMemory},
    {kReadData, "Read data", ReadMemory},
    {kReadXdata, "Read xdata", ReadMemory},
    {kReadCode, "Read code", ReadMemory},
    {kWriteSfr, "Write SFR", WriteMemory},
    {kWriteData, "Write data", WriteMemory},
    {kWriteXdata, "Write xdata", WriteMemory},
    {kProgramFlash, "Program flash", ProgramFlash},
};

}  // namespace

const Command51Entry* FindCommand(uint16_t code) {
  for (const Command51Entry& entry : kCommands)
    if (entry.code == code) return &entry;
  // A code that is not in the table gives null.
  return nullptr;
}

}  // namespace nvkit::sim::probe51
