// Pictures of dialogs without user interaction (documentation, checks); works on the offscreen
// platform.
#pragma once

#include <string>

class QWidget;

namespace nvkit::dialogs {

// Lays `widget` out, shows it and saves what it draws as a PNG file; false with `error` set.
bool SaveScreenshot(QWidget& widget, const std::string& path, std::string& error);

}  // namespace nvkit::dialogs
