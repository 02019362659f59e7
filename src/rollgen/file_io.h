// Whole-file reads and writes that say why they failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvkit::rollgen {

struct FileBytes {
  std::optional<std::string> bytes;
  std::string error;  // why `bytes` is empty
};

FileBytes ReadFileBytes(const std::string& path);
// Replaces the file (creating it); "" on success, else the reason.
std::string WriteFileBytes(const std::string& path, std::string_view bytes);
// Appends to an existing file; "" on success, else the reason.
std::string AppendFileBytes(const std::string& path, std::string_view bytes);

}  // namespace nvkit::rollgen
