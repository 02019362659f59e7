// Whole-file reads and replacing writes, byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvkit::platform {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Replaces the file's contents with `bytes`: written to a temporary file beside it and renamed
// over it, so a reader sees the old or the new contents and a failed write loses nothing. An
// existing file keeps its permission bits. The folder must exist.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace nvkit::platform
