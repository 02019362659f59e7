// The box a failed port operation shows: the function and its failing step as the driver always
// named them ("SWD_ReadARMMem->MemOpt_TransStartAddr failed.\n"), then on a line of its own what
// the adapter link saw (command, step, what came back) and, for memory, the address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/adapter_link.h"
#include "target/port_host.h"

namespace nvkit::nvprobe {

// "SWD_ReadARMMem->MemOpt_ReadMemData failed.\nAddress 0x20000400: MemOpt_ReadMemData
// (0x0006): no reply within 2000 ms\n".
std::string PortFailureText(std::string_view function, std::string_view step,
                            const LinkFailure& failure, std::optional<uint32_t> address);

// Shows the text in a box with OK; returns kPortFailed.
int ReportPortFailure(PortHost& host, std::string_view function, std::string_view step,
                      std::optional<uint32_t> address = std::nullopt);

}  // namespace nvkit::nvprobe
