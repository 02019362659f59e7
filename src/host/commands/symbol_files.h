// Symbol files that name locations in the session: the ELF file of a Cortex-M program or the
// .map file the SDCC linker writes for an 8051 program.
#pragma once

#include <string>

#include "commands/debug_session.h"

namespace nvkit::host {

// The global symbols of an SDCC linker map as the driver's addresses: code symbols in the code
// space, variables in data, idata or xdata by the area that holds them. C names are entered with
// and without the leading underscore the compiler adds ("_main" and "main").
SymbolTable ReadMapSymbols(const std::string& path, std::string& error);
// ELF or linker map, told apart by the ELF magic.
SymbolTable ReadSymbolFile(const std::string& path, std::string& error);

}  // namespace nvkit::host
