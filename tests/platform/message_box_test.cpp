#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/scoped_environment.h"

namespace nvkit::platform {
namespace {

struct AnswerCase {
  uint32_t style;
  int byDefault;
  int yes;
  int no;
};

// byDefault follows the MB_DEFBUTTON bits. When the style has no such button it takes the first
// one: YESNO with DEFBUTTON3 gives IDYES. The yes policy picks the affirmative button and no the
// negative one; for ABORTRETRYIGNORE these are IDRETRY and IDABORT. A box with only OK answers
// IDOK under every policy.
const AnswerCase kAnswerCases[] = {
    {MB_OK, IDOK, IDOK, IDOK},
    {MB_OK | MB_ICONERROR, IDOK, IDOK, IDOK},
    {MB_OKCANCEL, IDOK, IDOK, IDCANCEL},
    {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, IDOK, IDCANCEL},
    {MB_YESNO | MB_ICONQUESTION, IDYES, IDYES, IDNO},
    {MB_YESNO | MB_DEFBUTTON2, IDNO, IDYES, IDNO},
    {MB_YESNO | MB_DEFBUTTON3, IDYES, IDYES, IDNO},  // no third button: the first
    {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, IDYES, IDNO},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY, IDRETRY, IDABORT},
    {MB_RETRYCANCEL, IDRETRY, IDRETRY, IDCANCEL},
};

TEST(MessageBoxAnswers, FollowTheStyleAndThePolicy) {
  ConsoleMessageBox byDefault(ConsoleMessageBox::Policy::DefaultButton);
  ConsoleMessageBox yes(ConsoleMessageBox::Policy::AlwaysYes);
  ConsoleMessageBox no(ConsoleMessageBox::Policy::AlwaysNo);
  for (const AnswerCase& c : kAnswerCases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DefaultAnswer(c.style), c.byDefault) << std::hex << c.style;
    EXPECT_EQ(byDefault.Show("t", "c", c.style), c.byDefault) << std::hex << c.style;
    EXPECT_EQ(yes.Show("t", "c", c.style), c.yes) << std::hex << c.style;
    EXPECT_EQ(no.Show("t", "c", c.style), c.no) << std::hex << c.style;
    ::testing::internal::GetCapturedStderr();
  }
}

TEST(ConsoleMessageBox, WritesCaptionAndTextToStandardError) {
  struct Case {
    const char* text;
    const char* caption;
    const char* printed;
  } const cases[] = {
      {"Tools.ini content fail!", "ToolReg", "ToolReg: Tools.ini content fail!\n"},
      {"error:INI file no \"k\" item in \"s\" section.\n", "NVPROBE",
       "NVPROBE: error:INI file no \"k\" item in \"s\" section.\n"},
      {"two\nlines", "", "two\nlines\n"},
  };
  // The output is "caption: text" with no prefix when the caption is empty. A newline is added
  // only when the text does not already end with one, as the second case shows.
  ConsoleMessageBox console;
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    console.Show(c.text, c.caption, MB_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
  }
}

// Matching ignores case ("YES"). Any value other than yes or no, or an unset variable, gives
// DefaultButton.
TEST(ConsoleMessageBox, PolicyComesFromTheEnvironment) {
  struct Case {
    const char* value;
    ConsoleMessageBox::Policy policy;
  } const cases[] = {
      {"yes", ConsoleMessageBox::Policy::AlwaysYes},
      {"YES", ConsoleMessageBox::Policy::AlwaysYes},
      {"no", ConsoleMessageBox::Policy::AlwaysNo},
      {"default", ConsoleMessageBox::Policy::DefaultButton},
      {"other", ConsoleMessageBox::Policy::DefaultButton},
      {nullptr, ConsoleMessageBox::Policy::DefaultButton},
  };
  for (const Case& c : cases) {
    testing::ScopedEnvironment answer("NVKIT_MSGBOX_ANSWER", c.value);
    EXPECT_EQ(ConsoleMessageBox::PolicyFromEnvironment(), c.policy) << (c.value ? c.value : "-");
  }
}

// Answers come from the queue in order. Once it is empty, the style's default answer is used:
// OKCANCEL with DEFBUTTON2 gives IDCANCEL. Each call is recorded with text, caption, style and
// answer until Clear empties the record.
TEST(ScriptedMessageBox, RecordsEveryBoxAndAnswersFromItsQueue) {
  ScriptedMessageBox scripted;
  scripted.QueueAnswer(IDNO);
  scripted.QueueAnswer(IDCANCEL);
  EXPECT_EQ(scripted.Show("first", "cap", MB_YESNO), IDNO);
  EXPECT_EQ(scripted.Show("second", "cap", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(scripted.Show("third", "cap", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);  // queue empty
  const auto boxes = scripted.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[0].caption, "cap");
  EXPECT_EQ(boxes[0].style, static_cast<uint32_t>(MB_YESNO));
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[2].text, "third");
  EXPECT_EQ(boxes[2].answer, IDCANCEL);
  scripted.Clear();
  EXPECT_TRUE(scripted.Boxes().empty());
}

// SetMessageBoxSink returns the sink it replaces: nullptr the first time, then the scripted box
// when reset with nullptr. After the reset, CurrentMessageBox no longer points at the scripted
// box.
TEST(MessageBoxSinkOverride, RoutesModuleBoxesUntilRestored) {
  ScriptedMessageBox scripted;
  scripted.QueueAnswer(IDNO);
  EXPECT_EQ(SetMessageBoxSink(&scripted), nullptr);
  EXPECT_EQ(&CurrentMessageBox(), &scripted);
  EXPECT_EQ(MessageBox("Erase?", "UsbWriter", MB_YESNO), IDNO);
  EXPECT_EQ(SetMessageBoxSink(nullptr), &scripted);
  ASSERT_EQ(scripted.Boxes().size(), 1u);
  EXPECT_EQ(scripted.Boxes()[0].text, "Erase?");
  EXPECT_NE(&CurrentMessageBox(), &scripted);
}

}  // namespace
}  // namespace nvkit::platform
