/*
 * Builds a form over the rolling-code section of a settings file. The constructor reads that
 * section with rolling::ReadSettings and fills four editable fields and a read-only ledger field.
 * OK runs Save, which checks every field through Problem and writes back with IniWriteString only
 * when nothing fails. Otherwise the first problem found shows in a red label under the form, and
 * the dialog stays open.
 */
#include "usbwriter/gui/rolling_code_dialog.h"

#include <fmt/format.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "platform/ini_profile.h"
#include "usbwriter/rolling/rolling_code.h"

namespace nvkit::usbwriter::gui {

namespace {

// 19 = 16 digits plus the three spaces between the groups, as in "0000 0000 0000 1234".
constexpr int kGroupedDigits = 19;  // 16 digits in four groups

QLineEdit* Field(const char* name, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  return field;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Decimal, or hexadecimal after "0x", as the settings file is read.
bool IsSettingsInteger(const QString& text) {
  // Up to 8 hex digits after 0x, or up to 9 decimal digits, after trimming: "0x1F00" and "7936"
  // pass, while "0x" and "1F00" fail.
  static const QRegularExpression form("^(0[xX][0-9A-Fa-f]{1,8}|[0-9]{1,9})$");
  return form.match(text.trimmed()).hasMatch();
}

// What is wrong with a grouped value typed for `digits` hexadecimal digits; empty when nothing.
QString ValueProblem(const QString& label, const QString& shown, int digits) {
  // Spaces are removed, so any grouping is accepted. An empty field stays empty and fails the hex
  // test, so it is reported too.
  const QString joined = QString(shown).remove(' ');
  static const QRegularExpression hex("^[0-9A-Fa-f]+$");
  if (!hex.match(joined).hasMatch())
    return QString("%1 \"%2\" is not hexadecimal: use the digits 0-9 and A-F.").arg(label, shown);
  // The match finds the first non-zero digit, or the end when every digit is zero. For "0000 0000
  // 0000 1234" the joined text has 16 characters with its first non-zero at 12, which gives 4
  // significant digits; all zeros gives 0.
  const qsizetype significant = joined.size() - joined.indexOf(QRegularExpression("[^0]|$"));
  if (significant > digits)
    return QString("%1 %2 has %3 significant digits; the word length holds %4.")
        .arg(label, shown)
        .arg(significant)
        .arg(digits);
  return {};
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
  // Where the values handed out are kept; changed in the settings file, not here.
  auto* ledger = Field("ledger", this);
  ledger->setReadOnly(true);
  ledger->setPlaceholderText("SQLite beside the settings");
  ledger->setToolTip("The ledger of the values handed out (Ledger= in the settings file)");
  auto* wordAlignment = Field("wordAlignment", this);
  wordAlignment->hide();

  // When nothing can be read, default-constructed settings fill the fields.
  const rolling::RollingCodeSettings settings =
      rolling::ReadSettings(settingsPath.toStdString()).value_or(rolling::RollingCodeSettings{});
  address_->setText(Q(fmt::format("0x{:X}", settings.address)));
  wordLength_->setText(Q(fmt::format("{}", settings.wordLength)));
  count_->setText(Q(rolling::DialogText(settings.count)));
  step_->setText(Q(rolling::DialogText(settings.step)));
  ledger->setText(Q(settings.ledger));

  auto* form = new QFormLayout(this);
  form->addRow("Start Address :", address_);
  form->addRow("Word Length :", wordLength_);
  form->addRow("Rolling Value :", count_);
  form->addRow("Step Value :", step_);
  form->addRow("Ledger :", ledger);
  problem_ = new QLabel(this);
  problem_->setObjectName("problemText");
  problem_->setWordWrap(true);
  QPalette palette = problem_->palette();
  palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
  problem_->setPalette(palette);
  problem_->hide();
  form->addRow(problem_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRollingCodeDlg::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

// A slip in a value would silently restart the serial numbers: nothing is written until all four
// fields hold what the settings file can carry.
QString CRollingCodeDlg::Problem(int& words) const {
  // Either way the value holds 16 digits: up to 4 four-digit words, or up to 2 eight-digit words
  // in mode 1.
  const int digitsPerWord = mode_ == RollingCodeMode::kEightDigitWords ? 8 : 4;
  const int maxWords = 16 / digitsPerWord;
  if (!IsSettingsInteger(address_->text()))
    return QString("Start Address \"%1\" is not a number (decimal, or hexadecimal after 0x).")
        .arg(address_->text());
  bool number = false;
  // `words` is set even when rejected; Save uses it only after Problem returns empty.
  words = wordLength_->text().trimmed().toInt(&number);
  if (!number || words < 1 || words > maxWords)
    return QString("Word Length \"%1\" must be 1 to %2.").arg(wordLength_->text()).arg(maxWords);
  // The limit is words times digits per word. With four-digit words and word length 2, 8
  // significant digits are allowed, so "0001 2345 6789" (9) is refused. The step is checked only
  // once the rolling value passes, so one message shows at a time.
  QString problem = ValueProblem("Rolling Value", count_->text(), words * digitsPerWord);
  if (problem.isEmpty())
    problem = ValueProblem("Step Value", step_->text(), words * digitsPerWord);
  return problem;
}

void CRollingCodeDlg::Save() {
  int words = 0;
  const QString problem = Problem(words);
  // Runs on success too, which clears and hides a message left from an earlier try.
  problem_->setText(problem);
  problem_->setVisible(!problem.isEmpty());
  if (!problem.isEmpty()) return;
  const std::string path = settingsPath_.toStdString();
  const std::string wordLength = wordLength_->text().trimmed().toStdString();
  const bool wide = mode_ == RollingCodeMode::kEightDigitWords;
  // The address goes back as typed (trimmed). Count and Step are converted by StoredText for the
  // word length and the mode. All checks are done before this point, so no write happens for
  // fields that fail.
  platform::IniWriteString(path, rolling::kSection, "Address",
                           address_->text().trimmed().toStdString());
  platform::IniWriteString(path, rolling::kSection, "Word_Length", wordLength);
  platform::IniWriteString(path, rolling::kSection, "Count",
                           rolling::StoredText(count_->text().toStdString(), words, wide));
  platform::IniWriteString(path, rolling::kSection, "Step",
                           rolling::StoredText(step_->text().toStdString(), words, wide));
  // Closes only after all four keys are written.
  accept();
}

}  // namespace nvkit::usbwriter::gui
