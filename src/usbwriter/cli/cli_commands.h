// usbwriter-cli's commands: list the ISP chips present, ask one for its firmware version.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace nvkit::usbwriter::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNoDevice = 1;
inline constexpr int kExitCommandFailed = 2;
inline constexpr int kExitBadInput = 3;

struct ListOptions {
  uint16_t vendorId = 0;
  std::optional<uint16_t> productId;  // nothing: every product identifier of the chip tables
};

struct VersionOptions {
  uint16_t vendorId = 0;
  std::string chip;  // a name of the chip-name table: report length and command form
  std::optional<uint16_t> productId;  // nothing: the chip type's
  int device = 0;
};

// One line per device: number, identifiers, serial, instance, chip type and version bytes (each
// chip is put in its boot firmware for the query and sent back to its user firmware).
int List(const ListOptions& options, std::FILE* out);
// Boot-mode request and version query of the selected device; prints the version bytes.
int Version(const VersionOptions& options, std::FILE* out);

}  // namespace nvkit::usbwriter::cli
