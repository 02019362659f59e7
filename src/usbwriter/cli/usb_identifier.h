// USB vendor and product identifiers on the command line: hexadecimal as the system's tools print
// them, with or without "0x" ("FFF1", "0xfff1", "7400"), the same for every option that takes one.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nvkit::usbwriter::cli {

// One to four hexadecimal digits after an optional "0x"; nothing for anything else.
std::optional<uint16_t> ParseUsbIdentifier(std::string_view text);

// Turns the option's text into the identifier's value before CLI11 reads it as a number; refuses
// anything ParseUsbIdentifier does not take.
CLI::Validator UsbIdentifier();

}  // namespace nvkit::usbwriter::cli
