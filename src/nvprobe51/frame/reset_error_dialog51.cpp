/*
 * Shows the reset-error text in a message box with one OK button and returns its result.
 */
#include "frame/reset_error_dialog51.h"

#include "platform/message_box.h"

namespace nvkit::nvprobe51 {

int ShowResetErrorDialog() {
  return platform::MessageBox(kResetErrorText, kResetErrorCaption, platform::MB_OK);
}

}  // namespace nvkit::nvprobe51
