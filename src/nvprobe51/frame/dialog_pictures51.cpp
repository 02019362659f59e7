/*
 * Draws pictures of the setup sheet's pages and of the modeless window into one folder and answers
 * 1 only when both were drawn. A failure of either shows a message box through the driver that
 * carries the error text of the step that failed.
 */
#include "frame/dialog_pictures51.h"

#include <fmt/format.h>

#include <string>

#include "menu/modeless_window51.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "settings/setup_sheet51.h"

namespace nvkit::nvprobe51 {

uint32_t DrawDialogs(Driver51& driver, const AgSetupRecord* record, const char* folder) {
  // A null folder answers 0 with no message box.
  if (folder == nullptr) return 0;
  std::string error;
  // The && stops at the first failure, so the modeless picture is drawn only after the sheet pages
  // succeeded and `error` holds the first failure's text.
  if (DrawSetupSheet(driver, record, folder, error) &&
      DrawModelessWindow(platform::JoinPath(folder, kModelessPictureName), error)) {
    return 1;
  }
  driver.ShowMessage(fmt::format("The dialogs cannot be drawn: {}.", error),
                     platform::MB_OK | platform::MB_ICONERROR);
  return 0;
}

}  // namespace nvkit::nvprobe51
