// The 8051 driver's options text for one `nvdebug flash` run: its options word ("-O") with the
// command line's choices applied. The driver reads the text's options in order, so a later -O
// replaces an earlier one.
#pragma once

#include <optional>
#include <string>

#include "commands/flash_options_text.h"

namespace nvkit::host {

// Nothing, with `error` set, for a choice the 8051 driver does not offer (sector erase,
// reset-and-run, skipping unchanged sectors).
std::optional<std::string> FlashRunOptions51(const std::string& base, const FlashChoices& choices,
                                             std::string& error);

}  // namespace nvkit::host
