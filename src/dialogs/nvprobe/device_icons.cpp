#include "dialogs/nvprobe/device_icons.h"

#include <QPainter>
#include <QPixmap>

namespace nvkit::dialogs {
namespace {

constexpr int kIconSize = 16;

// A chip: a body with pins on two sides, in `body` colour; the selected one carries a mark.
QIcon ChipIcon(const QColor& body, bool marked) {
  QPixmap picture(kIconSize, kIconSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(60, 60, 60));
  for (int y = 3; y <= 12; y += 3) {
    painter.drawLine(1, y, 3, y);
    painter.drawLine(12, y, 14, y);
  }
  painter.setBrush(body);
  painter.drawRect(3, 1, 9, 13);
  if (marked) {
    painter.setBrush(Qt::white);
    painter.drawEllipse(5, 5, 5, 5);
  }
  return QIcon(picture);
}

}  // namespace

QIcon DeviceIconOf(nvprobe::DeviceIcon icon) {
  switch (icon) {
    case nvprobe::DeviceIcon::kDevice:
      return ChipIcon(QColor(40, 140, 60), false);
    case nvprobe::DeviceIcon::kSelectedDevice:
      return ChipIcon(QColor(40, 90, 200), true);
    case nvprobe::DeviceIcon::kNotDebuggable:
      break;
  }
  return ChipIcon(QColor(150, 150, 150), false);
}

}  // namespace nvkit::dialogs
