// Writes ZIP archives for tests with minizip's zip layer, entry names exactly as given (the
// hostile ones included), optionally with a Unix mode such as a symbolic link's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nvkit::test {

struct ZipEntry {
  std::string name;
  std::string data;
  std::optional<uint32_t> unixMode;  // e.g. S_IFLNK | 0777 for a symbolic link entry
};

// True when the archive was written.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace nvkit::test
