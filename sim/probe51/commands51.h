// One handler per 8051 adapter command family (command_table51.cpp says which code runs which).
#pragma once

#include "sim/probe51/command_context51.h"

namespace nvkit::sim::probe51 {

// Connect, Disconnect, Reset.
std::string Connect(Command51Context& context, const Request51& request);
std::string Disconnect(Command51Context& context, const Request51& request);
std::string Reset(Command51Context& context, const Request51& request);
// Run, Halt, Step, Query status.
std::string Run(Command51Context& context, const Request51& request);
std::string Halt(Command51Context& context, const Request51& request);
std::string Step(Command51Context& context, const Request51& request);
std::string QueryStatus(Command51Context& context, const Request51& request);
// Set and Remove breakpoint.
std::string SetBreakpoint(Command51Context& context, const Request51& request);
std::string RemoveBreakpoint(Command51Context& context, const Request51& request);
// The chunked reads and writes of every memory space, and the register block.
std::string ReadMemory(Command51Context& context, const Request51& request);
std::string WriteMemory(Command51Context& context, const Request51& request);
// Erase chip (with or without calibration), Program flash.
std::string EraseChip(Command51Context& context, const Request51& request);
std::string ProgramFlash(Command51Context& context, const Request51& request);
// The 0xDE 0xCE adapter-information exchange.
std::string AdapterInfo(Command51Context& context, const Request51& request);

// A reply carrying only `status`.
std::string ReplyStatus(Command51Context& context, const Request51& request, uint8_t status,
                        std::string_view detail = {});

}  // namespace nvkit::sim::probe51
