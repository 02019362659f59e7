// Whole numbers from environment variables, for the few settings that tests and diagnosis change
// without a command-line option.
#pragma once

#include <cstdint>
#include <optional>

namespace nvkit::platform {

// The variable's value when it is a whole number from `lowest` to `highest` (decimal digits only);
// nothing when it is unset or anything else.
std::optional<uint32_t> EnvironmentNumber(const char* name, uint32_t lowest, uint32_t highest);

}  // namespace nvkit::platform
