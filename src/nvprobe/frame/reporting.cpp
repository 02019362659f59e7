// Message boxes, output lines, status texts and the pending error.
#include <string>

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"

namespace nvkit::nvprobe {
namespace {

constexpr std::size_t kOutputLineSize = 2048;

}  // namespace

// Both views are copied into strings so they end in a NUL. When the IDE gave a notify callback,
// the box goes through it and its answer is returned; otherwise a platform message box is shown.
int Driver::ShowMessage(std::string_view text, std::string_view caption, uint32_t style) {
  const std::string textZ(text);
  const std::string captionZ(caption);
  if (session_.notify != nullptr) {
    AgMessageBoxRequest request{session_.mainWindow, textZ.c_str(), captionZ.c_str(), style,
                                AG_MESSAGE_BOX_MODE};
    return static_cast<int>(session_.notify(AG_NOTIFY_MESSAGE_BOX, &request));
  }
  return platform::MessageBox(textZ, captionZ, style);
}

void Driver::ShowStatus(uint32_t code) {
  ShowStatus(code, {});
}

void Driver::ShowStatus(uint32_t code, std::string_view detail) {
  // Once the session is fatal no more boxes appear. A non-empty detail goes on its own line under
  // the status text.
  if (Fatal()) return;
  std::string text = StatusText(code);
  if (!detail.empty()) text += "\n" + std::string(detail);
  ShowMessage(text, kErrorCaption, platform::MB_OK | platform::MB_ICONERROR);
}

void Driver::OutputLine(std::string_view text) {
  if (session_.mainWindow == nullptr) return;
  // At most 2047 characters are kept, so the line and its terminator fit kOutputLineSize. The
  // pointer sent stays valid only until this call returns.
  const std::string line(text.substr(0, kOutputLineSize - 1));
  const uintptr_t wParam = session_.DownloadOnly() ? AG_WPARAM_OUTPUT_DOWNLOAD : AG_WPARAM_OUTPUT;
  platform::SendMessage(session_.mainWindow, session_.messageNumber, wParam,
                        reinterpret_cast<intptr_t>(line.c_str()));
}

void Driver::ShowStatusLine(const char* text) {
  AgDebugState* state = session_.debugState;
  // The text is passed on only when the IDE gave a service callback and the first two bytes of its
  // status-line buffer are non-zero.
  const bool hasStatusLine = state != nullptr && state->service != nullptr &&
                             state->statusLine[0] != 0 && state->statusLine[1] != 0;
  if (hasStatusLine) state->service(AG_SERVICE_STATUS_LINE, const_cast<char*>(text));
}

void Driver::RecordError(uint32_t code) {
  if (Fatal()) return;
  // The code is stored before the flag is raised, so whoever takes the flag reads this code.
  session_.pendingError = code;
  session_.errorPending = true;
}

void Driver::CloseIfFatal() {
  if (!Fatal()) return;
  SessionLock lock(entryMutex_);
  // The exchange lets only the first caller for a connection disconnect and post the closed
  // message; later callers return here.
  if (session_.closedPosted.exchange(true)) return;
  Disconnect();
  platform::PostMessage(session_.mainWindow, session_.messageNumber, AG_WPARAM_SESSION_CLOSED, 0);
}

void Driver::PrintPendingError() {
  // Taking the flag with exchange prints each recorded error once, even when several calls finish
  // at the same time.
  if (session_.errorPending.exchange(false)) {
    OutputLine(std::string(StatusText(session_.pendingError)) + "\n");
  }
}

void Driver::FinishGuardedCall() {
  // The pending error is printed before a fatal session is closed, so its text comes before the
  // disconnect.
  PrintPendingError();
  CloseIfFatal();
}

}  // namespace nvkit::nvprobe
