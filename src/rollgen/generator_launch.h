// Starting the maker's rolling-code generator, a separate graphical program installed beside
// RollGen, without waiting for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rollgen/word_size.h"

namespace nvkit::rollgen {

// The generator's program name for a chip family.
std::string_view GeneratorTitle(WordSize wordSize);
// The generator in `folder`: the title as it is, else with ".exe". Nothing when neither exists.
std::optional<std::string> FindGenerator(std::string_view folder, WordSize wordSize);

// Runs `program` directly (no shell) with `arguments` as its argv[1...], its standard streams on
// /dev/null as a windowed program has none. Returns at once; the program is never waited for
// and leaves no zombie behind. Returns "" on success, else why it could not be started.
std::string StartDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace nvkit::rollgen
