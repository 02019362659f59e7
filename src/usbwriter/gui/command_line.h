// UsbWriter's command line, read before any window exists so that --help, --version and a
// refused argument work without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvkit::usbwriter::gui {

struct CommandLine {
  std::string screenshots;  // folder for --screenshot; empty: the window is shown
  std::string password;
  std::string chip;
  std::string file;
};

// The parsed line, or nothing when the program is to end with `exitCode` (help or version
// printed, or an argument refused with its reason on standard error). Arguments CLI11 does not
// know (Qt's own, such as -platform) are left for QApplication.
std::optional<CommandLine> ReadCommandLine(int argc, const char* const* argv, int& exitCode);

// Why `name` is not a chip of the chip-name table, with the nearest name and the list of names.
std::string UnknownChipText(std::string_view name);

}  // namespace nvkit::usbwriter::gui
