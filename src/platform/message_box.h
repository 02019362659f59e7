// Message-box stand-in: one interface with the Windows button, icon and answer codes, a console
// implementation and a scriptable one for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::platform {

// Style bits (the Windows values).
enum MessageBoxStyle : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};

// Answers (the Windows values).
enum MessageBoxResult : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

// The button a box with `style` would have focused: its default answer.
int DefaultAnswer(uint32_t style);

// Contract: Show blocks until answered and returns one of the MessageBoxResult codes that the
// style's buttons allow. May be called from any thread; implementations serialise themselves.
class MessageBoxSink {
 public:
  virtual ~MessageBoxSink() = default;
  virtual int Show(std::string_view text, std::string_view caption, uint32_t style) = 0;
};

// Writes "caption: text" to stderr and answers by policy without waiting for anyone.
class ConsoleMessageBox final : public MessageBoxSink {
 public:
  enum class Policy { DefaultButton, AlwaysYes, AlwaysNo };
  explicit ConsoleMessageBox(Policy policy = Policy::DefaultButton) : policy_(policy) {}
  // Policy from NVKIT_MSGBOX_ANSWER: "yes", "no", otherwise the default button.
  static Policy PolicyFromEnvironment();
  int Show(std::string_view text, std::string_view caption, uint32_t style) override;

 private:
  Policy policy_;
  std::mutex mutex_;
};

// Records every box; answers from a queue, then with the default button.
class ScriptedMessageBox final : public MessageBoxSink {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    uint32_t style;
    int answer;
  };
  void QueueAnswer(int answer);
  int Show(std::string_view text, std::string_view caption, uint32_t style) override;
  std::vector<Shown> Boxes() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<Shown> shown_;
};

// The sink of this module (a console box with the environment's policy unless replaced).
MessageBoxSink& CurrentMessageBox();
// Replaces this module's sink; nullptr restores the console box. Returns the previous override.
MessageBoxSink* SetMessageBoxSink(MessageBoxSink* sink);
// Shows a box through this module's sink.
int MessageBox(std::string_view text, std::string_view caption, uint32_t style);

}  // namespace nvkit::platform
