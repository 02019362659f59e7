// GDB's `monitor` commands (qRcmd): reset, halt, flash-info and help. Each gives the text GDB
// shows and whether it succeeded.
#pragma once

#include <span>
#include <string>

#include "gdbserver/target_description.h"
#include "ide/ide_session.h"

namespace nvkit::host::gdb {

struct MonitorResult {
  bool ok = true;
  std::string text;  // lines GDB prints
};

// `command` as the user typed it after `monitor`.
MonitorResult RunMonitorCommand(IdeSession& session, std::span<const FlashBlocks> flash,
                                const std::string& command);

}  // namespace nvkit::host::gdb
