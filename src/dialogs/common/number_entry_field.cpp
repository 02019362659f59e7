/*
 * An edit field that checks its text through EnterNumber when editing ends and keeps the last
 * accepted value to show again.
 */
#include "dialogs/common/number_entry_field.h"

#include <QApplication>

namespace nvkit::dialogs {

NumberEntryField::NumberEntryField(NumberFieldKind kind, platform::MessageBoxSink& boxes,
                                   QWidget* parent)
    : QLineEdit(parent), kind_(kind), boxes_(boxes) {
  setMaxLength(static_cast<int>(kNumberFieldLength));
  connect(this, &QLineEdit::editingFinished, this, [this] { FinishEditing(); });
}

void NumberEntryField::SetValue(uint32_t value) {
  value_ = value;
  Restore();
}

void NumberEntryField::ClearValue() {
  value_ = 0;
  clear();
}

void NumberEntryField::Restore() {
  setText(QString::fromStdString(FormatNumberField(kind_, value_)));
}

void NumberEntryField::FinishEditing() {
  // Re-entry is ignored while a box is up, and a disabled field takes no edit.
  if (finishing_ || !isEnabled()) return;
  finishing_ = true;
  const NumberEntry entry = EnterNumber(kind_, text().toStdString(), value_);
  if (!entry.accepted) {
    Restore();
    QApplication::beep();
    boxes_.Show(kInvalidNumberText, kInvalidNumberCaption,
                platform::MB_OK | platform::MB_ICONERROR);
  } else if (check_ && !check_(entry.value)) {
    Restore();
  } else {
    value_ = entry.value;
    // Shows the accepted value in the field's own format, e.g. "1234h" in a 16-bit field becomes
    // "0x1234", before the taker hears of it.
    Restore();
    if (taken_) taken_(value_);
  }
  finishing_ = false;
}

}  // namespace nvkit::dialogs
