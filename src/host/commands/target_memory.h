// Target memory through the driver's AG_MemAcc, with a one-line error on stderr that names the
// access and the failing address.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ide/ide_session.h"

namespace nvkit::host {

// False (with the error printed) when [address, address + count) runs past 0xFFFFFFFF.
bool RangeFits(uint32_t address, uint64_t count);

std::optional<std::vector<uint8_t>> ReadTarget(IdeSession& session, uint32_t address,
                                               uint32_t count);
// AG_MEM_WRITE or AG_MEM_DOWNLOAD.
bool WriteTarget(IdeSession& session, uint32_t type, uint32_t address,
                 std::span<const uint8_t> bytes);

}  // namespace nvkit::host
