/*
 * Wraps INI reads and writes so that failures show an error box captioned with the module's name,
 * derives the installation root from the executable path, and splits delimited text. The caption
 * is worked out once and shared by every box; GetInstallRoot recomputes its root on each call and
 * keeps the latest one in the object.
 */
#include "common/common_use_fun.h"

#include <fmt/format.h>

#include <optional>

#include "platform/ini_profile.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text_basics.h"

namespace {

namespace platform = nvkit::platform;

// Boxes carry the name of the program or library this code is linked into, as an application's
// own boxes do.
std::string ModuleCaption() {
  // A function-local static, so the name is looked up only once; the address of this very function
  // picks the module it is linked into.
  static const std::string caption = [] {
    std::string name =
        platform::FileName(platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleCaption)));
    const std::size_t dot = name.rfind('.');
    // Drops only the last suffix, e.g. "tool.so" gives "tool"; a name whose only dot is its first
    // character, such as ".tool", is kept whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
  }();
  return caption;
}

void ShowError(const std::string& text) {
  platform::MessageBox(text, ModuleCaption(), platform::MB_OK);
}

// The part before the last separator; nothing when there is none.
std::optional<std::string_view> CutAtLastSeparator(std::string_view path) {
  const std::size_t cut = platform::LastSeparator(path);
  if (cut == std::string_view::npos) return std::nullopt;
  return path.substr(0, cut);
}

void AppendTrimmedPiece(std::string_view piece, std::vector<std::string>& pieces) {
  piece = platform::TrimBlanks(piece);
  if (!piece.empty()) pieces.emplace_back(piece);
}

}  // namespace

// E.g. "/opt/kit/bin/app" cuts to "/opt/kit/bin" and then to "/opt/kit"; a bare "app" has no
// separator and gives "".
std::string InstallRootOf(std::string_view executablePath) {
  const auto folder = CutAtLastSeparator(executablePath);
  if (!folder) return {};
  const auto root = CutAtLastSeparator(*folder);
  return root ? std::string(*root) : std::string();
}

int CCommonUseFun::SaveIniItem(std::string section, std::string key, std::string value,
                               std::string filePath, bool addLineFeed) {
  if (addLineFeed) value += "\n";
  if (platform::IniWriteString(filePath, section, key, value)) return 1;
  ShowError(
      fmt::format("error:INI file can not save \"{}\" item in \"{}\" section.\n", key, section));
  return 0;
}

std::string CCommonUseFun::LoadIniItem(std::string section, std::string key, std::string filePath,
                                       bool reportMissing) {
  std::string value = platform::IniReadString(filePath, section, key, "", kIniItemBufferSize);
  if (value.empty() && reportMissing) {
    ShowError(fmt::format("error:INI file no \"{}\" item in \"{}\" section.\n", key, section));
  }
  return value;
}

std::string CCommonUseFun::GetInstallRoot() {
  m_strInstallRoot = InstallRootOf(platform::ExecutablePath());
  return m_strInstallRoot;
}

void CCommonUseFun::SplitText(std::string text, std::string delimiter,
                              std::vector<std::string>& pieces) {
  // `rest` views the by-value `text`, so it stays valid for the whole call; "a, b,,c" split at ","
  // appends "a", "b" and "c", and an empty delimiter appends the whole trimmed text as one piece.
  std::string_view rest = text;
  if (!delimiter.empty()) {
    for (std::size_t at = rest.find(delimiter); at != std::string_view::npos;
         at = rest.find(delimiter)) {
      AppendTrimmedPiece(rest.substr(0, at), pieces);
      rest.remove_prefix(at + delimiter.size());
    }
  }
  AppendTrimmedPiece(rest, pieces);
}
