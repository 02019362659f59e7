/*
 * Reads the built-in variant's image, settings and optional settings archive from Qt resources
 * under a prefix and hands them to image::BuiltInResourcesFrom. The image alone decides whether a
 * built-in variant exists.
 */
#include "usbwriter/gui/built_in_resources_qt.h"

#include <QFile>

#include "usbwriter/image/built_in_settings.h"

namespace nvkit::usbwriter::gui {

namespace {

std::optional<std::vector<uint8_t>> ReadResource(const QString& path) {
  QFile file(path);
  // A resource that does not exist fails to open and gives nothing.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

std::optional<image::BuiltInResources> BuiltInResourcesFromQt(const QString& prefix) {
  std::optional<std::vector<uint8_t>> image = ReadResource(prefix + "image.bin");
  // Without image.bin the program runs in normal mode, whatever else the prefix holds.
  if (!image) return std::nullopt;
  // A missing settings.ini or SettingFiles.zip is passed on as empty bytes.
  const std::vector<uint8_t> settings =
      ReadResource(prefix + "settings.ini").value_or(std::vector<uint8_t>{});
  return image::BuiltInResourcesFrom(
      std::string_view(reinterpret_cast<const char*>(settings.data()), settings.size()),
      std::move(image), ReadResource(prefix + "SettingFiles.zip").value_or(std::vector<uint8_t>{}));
}

}  // namespace nvkit::usbwriter::gui
