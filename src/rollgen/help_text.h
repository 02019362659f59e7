// RollGen's manual page, printed for a lone --help or -h.
#pragma once

#include <string>
#include <string_view>

namespace nvkit::rollgen {

bool IsHelpRequest(int argc, const char* const* argv);
std::string_view ManualPage();

}  // namespace nvkit::rollgen
