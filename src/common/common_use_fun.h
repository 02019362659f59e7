// CCommonUseFun: INI item access with error boxes, the installation root and text splitting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CCommonUseFun {
 public:
  // Size of the read buffer of LoadIniItem: values come back cut to 1,039 characters.
  static constexpr std::size_t kIniItemBufferSize = 1040;

  CCommonUseFun() = default;
  virtual ~CCommonUseFun() = default;

  // Writes `value` (followed by "\n" when `addLineFeed`) as section/key of `filePath`.
  // 1 when written; 0 after an error box naming key and section.
  int SaveIniItem(std::string section, std::string key, std::string value, std::string filePath,
                  bool addLineFeed);
  // The value, "" when missing; with `reportMissing` an empty value shows an error box.
  std::string LoadIniItem(std::string section, std::string key, std::string filePath,
                          bool reportMissing);
  // Two folders up from the running executable ("" when the path is too short); kept as
  // the last computed root.
  std::string GetInstallRoot();
  // Appends the non-empty, blank-trimmed pieces of `text` between `delimiter`s to `pieces`.
  void SplitText(std::string text, std::string delimiter, std::vector<std::string>& pieces);

 private:
  std::string m_strInstallRoot;
};

// The installation root of an executable at `executablePath`: the folder above its folder,
// cutting at the last separator of either kind; "" when either cut finds no separator.
std::string InstallRootOf(std::string_view executablePath);
