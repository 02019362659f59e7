/*
 * CliReporter serializes every reporting call from the device workers with one mutex. It keeps
 * per-device state in a map entry that is created the first time a device is mentioned. Lines pass
 * through Emit, which either holds a device's lines until DeviceFinished prints them together, or
 * erases the progress bar, prints the line and redraws the bar. This keeps the bar as the last,
 * unterminated text on the terminal. LastWord reads back a device's last message or line for a
 * failure summary.
 */
#include "usbwriter/cli/cli_reporter.h"

#include <fmt/format.h>
#include <unistd.h>

#include <iostream>

namespace nvkit::usbwriter::cli {

namespace {

constexpr int kBarWidth = 20;

std::string Bar(int device, int percent, const std::string& status) {
  // Integer division: 45% fills 45 * 20 / 100 = 9 of the 20 cells, and the device number is shown
  // one-based.
  const int filled = percent * kBarWidth / 100;
  return fmt::format("No. {:03d} [{}{}] {:3d}% {}", device + 1, std::string(filled, '#'),
                     std::string(kBarWidth - filled, ' '), percent, status);
}

}  // namespace

CliReporter::CliReporter(std::FILE* out, AnswerPolicy answers, bool terminal, bool keepApart)
    : out_(out), answers_(answers), terminal_(terminal), keepApart_(keepApart) {}

// "\r\033[K" moves the cursor to the start of the line and erases it. barShown_ prevents this from
// erasing an ordinary printed line.
void CliReporter::ClearBar() {
  if (!barShown_) return;
  fmt::print(out_, "\r\033[K");
  barShown_ = false;
}

// Only devices between DeviceStarted and DeviceFinished are drawn, all on one line joined by " |
// ". No newline is written, so the next ClearBar can overwrite the line.
void CliReporter::DrawBar() {
  if (!terminal_) return;
  std::string line;
  for (const auto& [device, lines] : devices_) {
    if (!lines.running) continue;
    if (!line.empty()) line += " | ";
    line += Bar(device, lines.percent, lines.status);
  }
  if (line.empty()) return;
  fmt::print(out_, "\r\033[K{}", line);
  std::fflush(out_);
  barShown_ = true;
}

// The caller holds mutex_. kWholeRun lines are never held, even in keepApart mode.
void CliReporter::Emit(int device, const std::string& line) {
  if (keepApart_ && device != kWholeRun) {
    devices_[device].held.push_back(line);
    return;
  }
  ClearBar();
  fmt::print(out_, "{}\n", line);
  std::fflush(out_);
  DrawBar();
}

void CliReporter::Progress(int device, int percent) {
  std::lock_guard lock(mutex_);
  DeviceLines& lines = devices_[device];
  // An unchanged percentage returns early and avoids a redraw.
  if (lines.percent == percent) return;
  lines.percent = percent;
  DrawBar();
}

void CliReporter::Status(int device, run::RunStatus status) {
  std::lock_guard lock(mutex_);
  devices_[device].status = std::string(run::RunStatusText(status));
  DrawBar();
}

void CliReporter::Log(int device, const std::string& line) {
  std::lock_guard lock(mutex_);
  if (device != kWholeRun) devices_[device].lastLine = line;
  Emit(device, line);
}

void CliReporter::Message(int device, const std::string& text, const std::string& caption) {
  std::lock_guard lock(mutex_);
  if (device != kWholeRun) devices_[device].lastMessage = text;
  Emit(device, fmt::format("[{}] {}", caption, text));
}

// The caller holds mutex_. Only an answer starting with y or Y counts as Yes; an empty line or end
// of input counts as No.
bool CliReporter::AnswerAtTerminal(const std::string& question) {
  ClearBar();
  fmt::print(out_, "{} [y/N] ", question);
  std::fflush(out_);
  std::string answer;
  std::getline(std::cin, answer);
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// kYes and kNo fix the answer. kAskTerminal asks only when stdin is a terminal and otherwise
// answers No. The question and its answer are then logged like any other line, so with keepApart
// that line is held.
bool CliReporter::Ask(int device, const std::string& question, const std::string& caption) {
  std::lock_guard lock(mutex_);
  bool yes = answers_ == AnswerPolicy::kYes;
  std::string how = answers_ == AnswerPolicy::kYes ? "Yes (--yes)" : "No (--no)";
  if (answers_ == AnswerPolicy::kAskTerminal) {
    if (::isatty(STDIN_FILENO) != 0) {
      yes = AnswerAtTerminal(question);
      how = yes ? "Yes" : "No";
    } else {
      how = "No (no --yes or --no, and no terminal to ask)";
    }
  }
  const std::string line = fmt::format("[{}] {} -> {}", caption, question, how);
  if (device != kWholeRun) devices_[device].lastLine = line;
  Emit(device, line);
  return yes;
}

void CliReporter::DeviceStarted(int device) {
  std::lock_guard lock(mutex_);
  devices_[device].running = true;
}

// The success flag is ignored. The held lines are printed in the order they arrived, and the bar
// is redrawn without this device.
void CliReporter::DeviceFinished(int device, bool) {
  std::lock_guard lock(mutex_);
  DeviceLines& lines = devices_[device];
  lines.running = false;
  ClearBar();
  for (const std::string& line : lines.held) fmt::print(out_, "{}\n", line);
  lines.held.clear();
  std::fflush(out_);
  DrawBar();
}

// Returns an empty string for a device that never reported anything.
std::string CliReporter::LastWord(int device) const {
  std::lock_guard lock(mutex_);
  const auto found = devices_.find(device);
  if (found == devices_.end()) return {};
  return found->second.lastMessage.empty() ? found->second.lastLine : found->second.lastMessage;
}

}  // namespace nvkit::usbwriter::cli
