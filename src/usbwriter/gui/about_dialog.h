// The About box of the window menu.
#pragma once

#include <QDialog>

namespace nvkit::usbwriter::gui {

class CAboutDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace nvkit::usbwriter::gui
