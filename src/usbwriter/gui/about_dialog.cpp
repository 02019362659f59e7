/*
 * Builds the About dialog: a drive icon, the bold program name, a line of purpose and an empty
 * version label, above an OK button that closes it.
 */
#include "usbwriter/gui/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace nvkit::usbwriter::gui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About UsbWriter");
  // Widgets get the dialog as parent, which deletes them with it.
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  auto* title = new QLabel("UsbWriter", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* purpose = new QLabel(
      "Programs the NVU100 and NVM chip families through their USB boot "
      "firmware.",
      this);
  purpose->setWordWrap(true);
  // The object name lets the empty version label be found by name.
  auto* version = new QLabel(QString(), this);  // the version line is left empty
  version->setObjectName("aboutVersion");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(purpose);
  texts->addWidget(version);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(texts);
  // Passing the dialog installs this layout on it; the nested layouts are taken over by it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  setMinimumWidth(360);
}

}  // namespace nvkit::usbwriter::gui
