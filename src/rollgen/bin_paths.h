// Where the BIN file goes and which INI files the rolling-code generator is given, from the
// optional BIN name and BIN folder arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvkit::rollgen {

struct BinPaths {
  std::string binPath;
  std::string firstIni;                  // always the hex file's INI
  std::string secondIni;                 // "" when there is none
  std::optional<std::string> binFolder;  // must be an existing folder when set
};

// `binName` and `binFolder` are absent when their argument was not given; "NULL" in any case
// means "not set". A folder is joined to the name as written, without adding a separator.
BinPaths PlanBinPaths(std::string_view hexPath, const std::optional<std::string>& binName,
                      const std::optional<std::string>& binFolder);

// `path` with the extension of its file name replaced by (or, without one, extended by)
// `extension`, which includes the dot.
std::string ReplaceExtension(std::string_view path, std::string_view extension);
// The file name without folder and extension.
std::string FileStem(std::string_view path);

}  // namespace nvkit::rollgen
