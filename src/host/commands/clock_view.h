// The core clock as the IDE shows its register "CLOCK".
#pragma once

#include <cstdint>
#include <optional>

#include "ide/ide_session.h"

namespace nvkit::host {

// Prints "CLOCK (CORE_CLK): 10000000 Hz", after setting it to `hz` as the user would (exit
// status).
int ShowClock(IdeSession& session, std::optional<uint32_t> hz);

}  // namespace nvkit::host
