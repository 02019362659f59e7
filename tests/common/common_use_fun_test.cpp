/*
 * Tests CCommonUseFun's INI item saving and loading, and its install-root and text-splitting
 * helpers. Every message box goes to a scripted sink, so each test can check a box's text, caption
 * and style.
 */
#include "common/common_use_fun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/scratch_folder.h"

namespace {

using nvkit::testing::ReadBytes;
using nvkit::testing::ScratchFolder;
namespace platform = nvkit::platform;

class CommonUseFunTest : public ::testing::Test {
 protected:
  // Routing boxes into boxes_ keeps them off the screen, and TearDown unhooks the sink before
  // boxes_ is destroyed.
  void SetUp() override { platform::SetMessageBoxSink(&boxes_); }
  void TearDown() override { platform::SetMessageBoxSink(nullptr); }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }

  platform::ScriptedMessageBox boxes_;
  ScratchFolder scratch_;
  CCommonUseFun common_;
};

TEST_F(CommonUseFunTest, SaveIniItemWritesTheValueOptionallyFollowedByALineFeed) {
  // Each case expects the new key after the section's last item and before the next section
  // header; with the line-feed flag an extra "\n" comes before the "\r\n".
  struct Case {
    bool addLineFeed;
    const char* after;
  } const cases[] = {
      {false, "[ARM]\r\nTDRV1=x\r\nTDRV2=Probe\r\n[Other]\r\nk=1\r\n"},
      {true, "[ARM]\r\nTDRV1=x\r\nTDRV2=Probe\n\r\n[Other]\r\nk=1\r\n"},
  };
  for (const Case& c : cases) {
    // The file is rewritten for each case, so both cases start from the same contents.
    const std::string file = scratch_.Write("TOOLS.INI", "[ARM]\r\nTDRV1=x\r\n[Other]\r\nk=1\r\n");
    EXPECT_EQ(common_.SaveIniItem("ARM", "TDRV2", "Probe", file, c.addLineFeed), 1);
    EXPECT_EQ(ReadBytes(file), c.after);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(CommonUseFunTest, SaveIniItemReportsAFailedWriteWithKeyAndSection) {
  // The file lies in a folder that does not exist, so the write fails.
  const std::string file = scratch_.Path("missing-folder/TOOLS.INI");
  EXPECT_EQ(common_.SaveIniItem("ARMADS", "CPUDLL1", "v", file, false), 0);
  const auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "error:INI file can not save \"CPUDLL1\" item in \"ARMADS\" section.\n");
  EXPECT_EQ(boxes[0].caption, "common_tests");
  EXPECT_EQ(boxes[0].style, static_cast<uint32_t>(platform::MB_OK));
}

// The cases cover a key matched regardless of case ("name" finds "Name"), trimming of " NVE500 ",
// an empty and an absent value with and without reporting, and an 1100-character value cut to its
// first 1039.
TEST_F(CommonUseFunTest, LoadIniItemReadsAndReportsMissingOrEmptyValuesOnRequest) {
  const std::string longValue(1100, 'v');
  const std::string file =
      scratch_.Write("t.ini", "[Chip]\nName = NVE500 \nEmpty=\nLong=" + longValue + "\n");
  struct Case {
    const char* key;
    bool reportMissing;
    std::string value;
    const char* box;  // nullptr: none
  } const cases[] = {
      {"name", true, "NVE500", nullptr},
      {"Empty", true, "", "error:INI file no \"Empty\" item in \"Chip\" section.\n"},
      {"Absent", true, "", "error:INI file no \"Absent\" item in \"Chip\" section.\n"},
      {"Absent", false, "", nullptr},
      {"Long", false, longValue.substr(0, 1039), nullptr},
  };
  for (const Case& c : cases) {
    // The sink is cleared for each case, so each expectation sees only that lookup's box.
    boxes_.Clear();
    EXPECT_EQ(common_.LoadIniItem("Chip", c.key, file, c.reportMissing), c.value) << c.key;
    const std::vector<std::string> expected =
        c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{};
    EXPECT_EQ(BoxTexts(), expected) << c.key;
  }
}

// Each case drops the last two path components, cutting at '/' and '\\' alike; when a cut finds no
// separator or leaves nothing, the result is empty.
TEST(InstallRoot, IsTheFolderAboveTheExecutablesFolder) {
  struct Case {
    const char* executable;
    const char* root;
  } const cases[] = {
      {"D:\\Tools\\IDE\\IDE.EXE", "D:\\Tools"},
      {"D:\\IDE.EXE", ""},  // the first cut leaves "D:", the second finds no separator
      {"/opt/keil/UV4/UV4", "/opt/keil"},
      {"/opt/keil\\UV4/UV4", "/opt/keil"},
      {"/keil/UV4", ""},
      {"UV4", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InstallRootOf(c.executable), c.root) << c.executable;
}

// Compares against two ParentPath steps of the real executable path rather than a fixed string.
TEST(InstallRoot, OfThisProcessIsTwoFoldersAboveItsExecutable) {
  CCommonUseFun common;
  const std::string executable = platform::ExecutablePath();
  ASSERT_FALSE(executable.empty());
  EXPECT_EQ(common.GetInstallRoot(), platform::ParentPath(platform::ParentPath(executable)));
}

// SplitText appends to the vector rather than replacing it, which the leading "kept" element
// checks; whitespace such as tabs and CR LF is trimmed and empty pieces are dropped.
TEST(SplitText, AppendsTheNonEmptyTrimmedPieces) {
  struct Case {
    const char* text;
    const char* delimiter;
    std::vector<std::string> pieces;
  } const cases[] = {
      {"A, ,B,", ",", {"A", "B"}},
      {"", ",", {}},
      {" one ", ",", {"one"}},
      {"\tx ;y;;  z\r\n", ";", {"x", "y", "z"}},
      {",,,", ",", {}},
      {"a b", "", {"a b"}},  // no delimiter to split at
  };
  for (const Case& c : cases) {
    CCommonUseFun common;
    std::vector<std::string> pieces{"kept"};
    common.SplitText(c.text, c.delimiter, pieces);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(pieces, expected) << c.text;
  }
}

}  // namespace
