#include "usbwriter/gui/rolling_code_dialog.h"

#include <fmt/format.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "platform/ini_profile.h"
#include "usbwriter/rolling/rolling_code.h"

namespace nvkit::usbwriter::gui {

namespace {

constexpr int kGroupedDigits = 19;  // 16 digits in four groups

QLineEdit* Field(const char* name, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  return field;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CRollingCodeDlg::CRollingCodeDlg(const QString& settingsPath, RollingCodeMode mode, QWidget* parent)
    : QDialog(parent),
      settingsPath_(settingsPath),
      mode_(mode),
      address_(Field("startAddress", this)),
      wordLength_(Field("wordLength", this)),
      count_(Field("rollingValue", this)),
      step_(Field("stepValue", this)) {
  setWindowTitle("Rolling Code");
  // Wide enough for all 19 characters of a grouped value.
  const int width = fontMetrics().horizontalAdvance(QString(kGroupedDigits + 4, '0'));
  for (QLineEdit* field : {address_, wordLength_, count_, step_}) field->setMinimumWidth(width);
  count_->setMaxLength(kGroupedDigits);
  step_->setMaxLength(kGroupedDigits);
  auto* wordAlignment = Field("wordAlignment", this);
  wordAlignment->hide();

  const rolling::RollingCodeSettings settings =
      rolling::ReadSettings(settingsPath.toStdString()).value_or(rolling::RollingCodeSettings{});
  address_->setText(Q(fmt::format("0x{:X}", settings.address)));
  wordLength_->setText(Q(fmt::format("{}", settings.wordLength)));
  count_->setText(Q(rolling::DialogText(settings.count)));
  step_->setText(Q(rolling::DialogText(settings.step)));

  auto* form = new QFormLayout(this);
  form->addRow("Start Address :", address_);
  form->addRow("Word Length :", wordLength_);
  form->addRow("Rolling Value :", count_);
  form->addRow("Step Value :", step_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRollingCodeDlg::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

void CRollingCodeDlg::Save() {
  const std::string path = settingsPath_.toStdString();
  const std::string wordLength = wordLength_->text().toStdString();
  const int words = static_cast<int>(rolling::ParseSettingsInteger(wordLength));
  const bool wide = mode_ == RollingCodeMode::kEightDigitWords;
  platform::IniWriteString(path, rolling::kSection, "Address", address_->text().toStdString());
  platform::IniWriteString(path, rolling::kSection, "Word_Length", wordLength);
  platform::IniWriteString(path, rolling::kSection, "Count",
                           rolling::StoredText(count_->text().toStdString(), words, wide));
  platform::IniWriteString(path, rolling::kSection, "Step",
                           rolling::StoredText(step_->text().toStdString(), words, wide));
  accept();
}

}  // namespace nvkit::usbwriter::gui
