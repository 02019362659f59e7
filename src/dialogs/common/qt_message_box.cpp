/*
 * Turns a message-box style word into a QMessageBox: the bits under 0xF0 pick the icon, the type
 * bits pick the buttons, and the default bits pick which button is default. The pressed button is
 * mapped back to its integer answer.
 */
#include "dialogs/common/qt_message_box.h"

#include <QMessageBox>
#include <QString>
#include <iterator>
#include <utility>
#include <vector>

namespace nvkit::dialogs {
namespace {

QMessageBox::Icon IconOf(uint32_t style) {
  switch (style & 0xF0u) {
    case platform::MB_ICONERROR:
      return QMessageBox::Critical;
    case platform::MB_ICONQUESTION:
      return QMessageBox::Question;
    case platform::MB_ICONWARNING:
      return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The buttons of a style with their answers, in the Windows order.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(uint32_t style) {
  using B = QMessageBox;
  switch (style & platform::MB_TYPEMASK) {
    case platform::MB_OKCANCEL:
      return {{B::Ok, platform::IDOK}, {B::Cancel, platform::IDCANCEL}};
    case platform::MB_ABORTRETRYIGNORE:
      return {{B::Abort, platform::IDABORT},
              {B::Retry, platform::IDRETRY},
              {B::Ignore, platform::IDIGNORE}};
    case platform::MB_YESNOCANCEL:
      return {{B::Yes, platform::IDYES}, {B::No, platform::IDNO}, {B::Cancel, platform::IDCANCEL}};
    case platform::MB_YESNO:
      return {{B::Yes, platform::IDYES}, {B::No, platform::IDNO}};
    case platform::MB_RETRYCANCEL:
      return {{B::Retry, platform::IDRETRY}, {B::Cancel, platform::IDCANCEL}};
    // Any other type value gets a lone OK.
    default:
      return {{B::Ok, platform::IDOK}};
  }
}

}  // namespace

int QtMessageBox::Show(std::string_view text, std::string_view caption, uint32_t style) {
  // Caption and text are read as UTF-8 with explicit lengths, so neither needs a terminating zero.
  QMessageBox box(IconOf(style), QString::fromUtf8(caption.data(), std::ssize(caption)),
                  QString::fromUtf8(text.data(), std::ssize(text)), QMessageBox::NoButton, parent_);
  const auto buttons = ButtonsOf(style);
  for (const auto& [button, answer] : buttons) box.addButton(button);
  // The default bits, shifted down, index the button list; an index past its end, such as a second
  // default on an OK-only box, sets no default.
  const std::size_t defaultIndex = (style & platform::MB_DEFMASK) >> 8;
  if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex].first);
  const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const auto& [button, answer] : buttons) {
    if (button == chosen) return answer;
  }
  // Reached when exec() returns a result that none of the added buttons matches.
  return platform::DefaultAnswer(style);
}

}  // namespace nvkit::dialogs
