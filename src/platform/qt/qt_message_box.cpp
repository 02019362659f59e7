/*
 * Shows a Windows-style message box request as a modal QMessageBox and turns the clicked Qt button
 * back into the Windows answer code. Show converts the UTF-8 text to QStrings, then either runs
 * ShowHere directly or, from another thread, has ShowHere run on the object's own thread and waits
 * for it. ButtonsOf and IconOf translate the style bits. A box closed without one of the listed
 * buttons answers DefaultAnswer(style).
 */
#include "platform/qt/qt_message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

namespace nvkit::platform {

namespace {

struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

// The buttons of a style, in the order the style names them.
std::vector<ButtonAnswer> ButtonsOf(uint32_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT},
              {QMessageBox::Retry, IDRETRY},
              {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(uint32_t style) {
  switch (style & 0xF0) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

QtMessageBox::QtMessageBox(QWidget* parent) : parent_(parent) {}

int QtMessageBox::ShowHere(const QString& text, const QString& caption, uint32_t style) {
  QMessageBox box(IconOf(style), caption, text, QMessageBox::NoButton, parent_.data());
  const std::vector<ButtonAnswer> buttons = ButtonsOf(style);
  for (const ButtonAnswer& button : buttons) box.addButton(button.button);
  // The default-button field counts from 0 in the style's button order, so a field that shifts
  // down to 1 picks the second button (No in a yes/no box). An index past the end of the list
  // leaves Qt's own default in place.
  const std::size_t preferred = (style & MB_DEFMASK) >> 8;
  if (preferred < buttons.size()) box.setDefaultButton(buttons[preferred].button);
  const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const ButtonAnswer& button : buttons)
    if (button.button == clicked) return button.answer;
  return DefaultAnswer(style);
}

int QtMessageBox::Show(std::string_view text, std::string_view caption, uint32_t style) {
  const QString qtText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QString qtCaption =
      QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  if (QThread::currentThread() == thread()) return ShowHere(qtText, qtCaption, style);
  int answer = DefaultAnswer(style);
  // Runs ShowHere on the thread this object belongs to and blocks until it returns, which keeps
  // the by-reference captures alive. If the call cannot be queued, answer stays
  // DefaultAnswer(style).
  QMetaObject::invokeMethod(
      this, [&] { answer = ShowHere(qtText, qtCaption, style); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace nvkit::platform
