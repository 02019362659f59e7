// Reset, disconnect and the end of the session.
#include <cstring>

#include "frame/driver.h"
#include "link/commands.h"
#include "options/options_string.h"
#include "settings/window_positions.h"

namespace nvkit::nvprobe {

int Driver::ResetTarget() {
  // While the running word is 1, the running reset is used. Otherwise a halt reset follows, after
  // which the cached state is stale. PC and xPSR are then refetched unless the session only
  // downloads. The result is 0 on success and 1 on failure.
  if (link_.RunningWord() == 1) return RunningReset(link_) ? 0 : 1;
  if (!HaltReset(link_)) return 1;
  InvalidateCaches();
  if (!session_.DownloadOnly() && FillRegisters(*this, kMaskPcXpsr) != 0) return 1;
  return 0;
}

void Driver::Disconnect() {
  ShowStatusLine("");
  memory_.Free();
  trace_.Free();
  traceFlagsInForce_ = 0;
  // The target is disconnected while the adapter is still open; only then is the adapter closed
  // and the running word cleared.
  DisconnectTarget(link_);
  link_.CloseAdapter();
  link_.SetRunningWord(0);
}

void Driver::EndSession() {
  if (session_.mainWindow != nullptr) SaveWindowPositions(*this);
  if (session_.project != nullptr) {
    const std::string text = WriteOptions(options_);
    // The options text is cut to leave room for the terminator in the project's buffer. SetFatal
    // then silences later messages.
    const std::size_t length = std::min(text.size(), sizeof(session_.project->options) - 1);
    std::memcpy(session_.project->options, text.data(), length);
    session_.project->options[length] = '\0';
  }
  SetFatal();
}

}  // namespace nvkit::nvprobe
