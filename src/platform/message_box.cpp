/*
 * The free MessageBox call routes a box to a sink: an override set through SetMessageBoxSink,
 * otherwise a console box created on first use. Both sinks map a style to its buttons with
 * ButtonsOf. The console box answers by policy or with the default button. The scripted box
 * answers from its queue and records every box under its mutex.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/text_basics.h"

namespace nvkit::platform {

namespace {

// The buttons of a box type, left to right, as their answer codes.
struct Buttons {
  // Unused slots hold 0; only the first `count` entries are answers.
  int answers[3];
  int count;
};

Buttons ButtonsOf(uint32_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL:
      return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO:
      return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL:
      return {{IDRETRY, IDCANCEL, 0}, 2};
    // MB_OK and every type code without a case (6 to 15) become a single OK button.
    default:
      return {{IDOK, 0, 0}, 1};
  }
}

// "Yes" means going ahead (OK, Yes, Retry); "no" means holding back (Cancel, No, Abort).
int PolicyAnswer(ConsoleMessageBox::Policy policy, uint32_t style) {
  const Buttons buttons = ButtonsOf(style);
  // One-button boxes give their only answer whatever the policy.
  if (buttons.count == 1) return buttons.answers[0];
  switch (policy) {
    case ConsoleMessageBox::Policy::AlwaysYes:
      // Abort-Retry-Ignore lists Abort first, so the "going ahead" button is named explicitly:
      // Retry for yes, Abort for no.
      return (style & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDRETRY : buttons.answers[0];
    case ConsoleMessageBox::Policy::AlwaysNo:
      return (style & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDABORT : buttons.answers[1];
    case ConsoleMessageBox::Policy::DefaultButton:
      break;
  }
  return DefaultAnswer(style);
}

// Atomic so a sink set on one thread is seen by Show calls on others.
std::atomic<MessageBoxSink*> overrideSink{nullptr};

}  // namespace

int DefaultAnswer(uint32_t style) {
  const Buttons buttons = ButtonsOf(style);
  // The default-button bits count from 0: MB_DEFBUTTON2 (0x100) gives index 1, so MB_YESNO |
  // MB_DEFBUTTON2 answers IDNO. An index past the buttons, as in MB_OK | MB_DEFBUTTON3, falls back
  // to the first button.
  const int index = static_cast<int>((style & MB_DEFMASK) >> 8);
  return index < buttons.count ? buttons.answers[index] : buttons.answers[0];
}

ConsoleMessageBox::Policy ConsoleMessageBox::PolicyFromEnvironment() {
  const char* answer = std::getenv("NVKIT_MSGBOX_ANSWER");
  if (answer == nullptr) return Policy::DefaultButton;
  // Case-insensitive, so "YES" also works. Any other value, like an unset variable, keeps the
  // default button.
  if (EqualsIgnoreCase(answer, "yes")) return Policy::AlwaysYes;
  if (EqualsIgnoreCase(answer, "no")) return Policy::AlwaysNo;
  return Policy::DefaultButton;
}

int ConsoleMessageBox::Show(std::string_view text, std::string_view caption, uint32_t style) {
  std::string line;
  if (!caption.empty()) {
    line.append(caption).append(": ");
  }
  line.append(text);
  // Empty text and caption still write one "\n". The lock is taken only for the write, so lines
  // from several threads never interleave.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return PolicyAnswer(policy_, style);
}

void ScriptedMessageBox::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

int ScriptedMessageBox::Show(std::string_view text, std::string_view caption, uint32_t style) {
  std::lock_guard lock(mutex_);
  // Queued answers are used first in, first out; once the queue is empty the style's default
  // button answers.
  int answer = DefaultAnswer(style);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  shown_.push_back({std::string(text), std::string(caption), style, answer});
  return answer;
}

std::vector<ScriptedMessageBox::Shown> ScriptedMessageBox::Boxes() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can read it while other threads keep showing
  // boxes.
  return shown_;
}

void ScriptedMessageBox::Clear() {
  std::lock_guard lock(mutex_);
  shown_.clear();
  answers_.clear();
}

MessageBoxSink& CurrentMessageBox() {
  // The override is used through a raw pointer, so a sink must outlive its time as the override.
  if (MessageBoxSink* sink = overrideSink.load()) return *sink;
  // The console box is created on the first call without an override, and the environment is read
  // only then.
  static ConsoleMessageBox console(ConsoleMessageBox::PolicyFromEnvironment());
  return console;
}

MessageBoxSink* SetMessageBoxSink(MessageBoxSink* sink) {
  return overrideSink.exchange(sink);
}

int MessageBox(std::string_view text, std::string_view caption, uint32_t style) {
  return CurrentMessageBox().Show(text, caption, style);
}

}  // namespace nvkit::platform
