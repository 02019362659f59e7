/*
 * Reads the keys of the Built-in section into BuiltInResources; the image and the settings archive
 * pass through unchanged. Key names are lowered and the section name is compared ignoring case, so
 * "VID" and "vid" read alike. A missing key yields an empty string.
 */
#include "usbwriter/image/built_in_settings.h"

#include <map>
#include <sstream>
#include <string>

#include "platform/ini_document.h"
#include "platform/text_basics.h"

namespace nvkit::usbwriter::image {

namespace {

// Keys of the section, lower case.
std::map<std::string, std::string> SectionValues(std::string_view text) {
  std::map<std::string, std::string> values;
  bool inSection = false;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // Drops the carriage return that CRLF line endings leave at the end of each line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto section = platform::SectionHeaderName(line)) {
      // Every section header resets the flag, so a later Built-in section resumes collecting and
      // other sections in between are skipped.
      inSection = platform::EqualsIgnoreCase(*section, kBuiltInSection);
    } else if (const auto keyValue = platform::KeyValueOf(line); keyValue && inSection) {
      std::string key(keyValue->first);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // emplace does not replace, so the first of two duplicate keys wins.
      values.emplace(std::move(key), std::string(keyValue->second));
    }
  }
  return values;
}

}  // namespace

BuiltInResources BuiltInResourcesFrom(std::string_view settingsText,
                                      std::optional<std::vector<uint8_t>> image,
                                      std::vector<uint8_t> settingsArchive) {
  const std::map<std::string, std::string> values = SectionValues(settingsText);
  const auto value = [&](const char* key) {
    const auto found = values.find(key);
    // A missing key gives empty text, which LoadBuiltInImage treats as absent.
    return found == values.end() ? std::string() : found->second;
  };
  BuiltInResources resources;
  resources.image = std::move(image);
  resources.settingsArchive = std::move(settingsArchive);
  resources.chipName = value("chip");
  resources.password = value("password");
  resources.vendorId = value("vid");
  resources.productId = value("pid");
  resources.buildTime = value("buildtime");
  resources.checksum = value("checksum");
  const std::string level = value("codesecurity");
  // Only one digit 0 to 3 is taken; "4" or "03" leaves the level unset.
  if (level.size() == 1 && level[0] >= '0' && level[0] <= '3')
    resources.codeSecurityLevel = static_cast<uint8_t>(level[0] - '0');
  return resources;
}

}  // namespace nvkit::usbwriter::image
