/*
 * Works out the BIN and INI paths for the rolling-code generator from the hex path and the
 * optional name and folder. Paths are split at the last separator of either kind and at the last
 * dot inside the file name.
 */
#include "rollgen/bin_paths.h"

#include "platform/paths.h"
#include "platform/text_basics.h"

namespace nvkit::rollgen {

namespace {

constexpr std::string_view kBinExtension = ".BIN";
constexpr std::string_view kIniExtension = ".INI";

// Start of the file name: just past the last separator of either kind.
std::size_t FileNameStart(std::string_view path) {
  const std::size_t separator = platform::LastSeparator(path);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::size_t ExtensionStart(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  // A dot before the file name belongs to a folder, so "out.v2/prog" has no extension and the end
  // of the path is returned.
  return (dot == std::string_view::npos || dot < FileNameStart(path)) ? path.size() : dot;
}

bool IsSet(const std::optional<std::string>& word) {
  return word && !platform::EqualsIgnoreCase(*word, "NULL");
}

}  // namespace

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  return std::string(path.substr(0, ExtensionStart(path))).append(extension);
}

std::string FileStem(std::string_view path) {
  const std::size_t start = FileNameStart(path);
  return std::string(path.substr(start, ExtensionStart(path) - start));
}

BinPaths PlanBinPaths(std::string_view hexPath, const std::optional<std::string>& binName,
                      const std::optional<std::string>& binFolder) {
  BinPaths paths;
  paths.firstIni = ReplaceExtension(hexPath, kIniExtension);
  if (IsSet(binFolder)) {
    const std::string name = IsSet(binName) ? *binName : FileStem(hexPath);
    // Folder and name are joined exactly as given: folder "out/" with hex "src\prog.hex" gives
    // "out/prog.BIN" and a second INI of "out/prog.INI".
    paths.binPath = *binFolder + name + std::string(kBinExtension);
    paths.secondIni = ReplaceExtension(paths.binPath, kIniExtension);
    paths.binFolder = *binFolder;
    return paths;
  }
  paths.binPath = ReplaceExtension(hexPath, kBinExtension);
  if (IsSet(binName)) {
    // A name given without a folder keeps the hex file's folder, so "src\prog.hex" with name "fw"
    // gives "src\fw.BIN".
    paths.binPath = std::string(hexPath.substr(0, FileNameStart(hexPath))) + *binName +
                    std::string(kBinExtension);
    paths.secondIni = ReplaceExtension(paths.binPath, kIniExtension);
  }
  return paths;
}

}  // namespace nvkit::rollgen
