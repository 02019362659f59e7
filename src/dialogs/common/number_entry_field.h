// An edit field for a number: validated when editing ends (focus leaves it or Return), then it
// either keeps the new value or beeps, shows the invalid-number box and restores the previous one.
#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>

#include "dialogs/common/number_entry.h"
#include "platform/message_box.h"

namespace nvkit::dialogs {

class NumberEntryField : public QLineEdit {
 public:
  // A further rule for a readable number; false when it refused (it shows its own box).
  using ValueCheck = std::function<bool(uint32_t value)>;
  using ValueTaken = std::function<void(uint32_t value)>;

  NumberEntryField(NumberFieldKind kind, platform::MessageBoxSink& boxes,
                   QWidget* parent = nullptr);

  void SetCheck(ValueCheck check) { check_ = std::move(check); }
  void OnValueTaken(ValueTaken taken) { taken_ = std::move(taken); }
  // Shows `value` as the field's kept value.
  void SetValue(uint32_t value);
  uint32_t Value() const { return value_; }
  // Empties the field (nothing kept to restore is shown).
  void ClearValue();

 private:
  void FinishEditing();
  void Restore();

  NumberFieldKind kind_;
  platform::MessageBoxSink& boxes_;
  ValueCheck check_;
  ValueTaken taken_;
  uint32_t value_ = 0;
  bool finishing_ = false;  // a box takes the focus away while we handle the last edit
};

}  // namespace nvkit::dialogs
