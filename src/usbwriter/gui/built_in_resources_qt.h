// The built-in image as a built-in variant of the program carries it: Qt resources under
// ":/usbwriter/builtin/" (image.bin, settings.ini, and optionally SettingFiles.zip), compiled in
// by the nvkit_usbwriter_builtin CMake function.
#pragma once

#include <QString>
#include <optional>

#include "usbwriter/image/built_in_image.h"

namespace nvkit::usbwriter::gui {

inline constexpr const char* kBuiltInPrefix = ":/usbwriter/builtin/";

// Nothing when the program carries no image (normal mode).
std::optional<image::BuiltInResources> BuiltInResourcesFromQt(
    const QString& prefix = kBuiltInPrefix);

}  // namespace nvkit::usbwriter::gui
