// Entry names of a ZIP archive as paths below a target folder. minizip hands names over as the
// archive holds them; only names that stay inside the folder whatever the separator are accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::usbwriter::archive {

inline constexpr std::size_t kMaxEntryNameBytes = 1024;
inline constexpr std::size_t kMaxNameComponentBytes = 255;

// The folder components and file name of `name`, with either separator; "." and empty parts
// dropped. Nothing, with the reason in `why`, for an absolute path, a drive letter, a ".." part,
// an over-long name or part, or a name with nothing left.
std::optional<std::vector<std::string>> EntryComponents(std::string_view name, std::string& why);

// A folder entry: the name ends in a separator.
bool IsFolderEntry(std::string_view name);

}  // namespace nvkit::usbwriter::archive
