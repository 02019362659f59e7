/*
 * Renders a widget to a PNG file without user input.
 */
#include "dialogs/common/screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace nvkit::dialogs {

bool SaveScreenshot(QWidget& widget, const std::string& path, std::string& error) {
  widget.ensurePolished();
  widget.adjustSize();
  widget.show();
  // Lets the show and layout run before grab() so the picture holds the laid-out window.
  QApplication::processEvents();
  const QPixmap picture = widget.grab();
  if (picture.isNull()) {
    error = "the window drew nothing";
    return false;
  }
  if (!picture.save(QString::fromStdString(path), "PNG")) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace nvkit::dialogs
