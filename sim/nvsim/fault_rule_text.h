// Fault rules as written on the command line: KIND:N:ACTION[:MS][@CODE], e.g. "output:3:drop",
// "input:2:delay:300", "output:5:stop", "output:10:disconnect", "output:1:refuse@0x800A".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/vhid/fault_plan.h"

namespace nvkit::sim::nvsim {

// Nothing, with `error` set, for a malformed rule.
std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string& error);

inline constexpr const char* kFaultRuleHelp =
    "the N-th (from 1) report of KIND (output, input, set-feature, "
    "get-feature) is dropped (drop), delivered MS ms late (delay:MS), corrupted (corrupt), "
    "refused (refuse); or from it on the device stops answering (stop); or it cuts every "
    "connection to the device (disconnect). With @CODE only the requests of that adapter command "
    "(its 16-bit code, little-endian at the start of the report) and their replies count. "
    "Repeatable.";

}  // namespace nvkit::sim::nvsim
