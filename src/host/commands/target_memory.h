// Target memory through the driver's AG_MemAcc, with a one-line error on stderr that names the
// access and the failing address.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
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
// Reads the range back past the driver's caches and compares it with `expected`; false (the
// first difference printed, with `source` naming where the expected bytes came from) when the
// target holds other bytes or cannot be read.
bool VerifyTarget(IdeSession& session, uint32_t address, std::span<const uint8_t> expected,
                  std::string_view source);

}  // namespace nvkit::host
