/*
 * Checks the INI writer by comparing whole files byte for byte. Replacing, adding or deleting one
 * key must leave every other line, comment and blank as it was. It also covers line ends in new
 * and existing files, and refusals that leave the file untouched: a bad path, an empty section, a
 * blank key, an oversized or write-protected file. Permissions must be kept, and threads writing
 * distinct keys must lose none of them. Most cases run in both LF and CRLF form through Lines().
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "platform/scratch_folder.h"

namespace nvkit::platform {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WithCrLf;

// A null before text makes the loop delete w.ini and not recreate it, so the write must create the
// file.
constexpr const char* kMissing = nullptr;  // no file before the write

struct WriteCase {
  const char* label;
  const char* before;  // LF text; kMissing for no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;  // the whole file afterwards, LF text
};

// A new key goes after the section's last non-blank line, so the blank line before the next
// section stays in place. Only the first of a repeated key is replaced. Writing the value already
// stored keeps "k =  same " byte for byte. A last line with no line end gets one before anything
// is appended.
const WriteCase kWriteCases[] = {
    {"replaces a value, rest untouched", "; head\n[A]\nx=1\ny = 2\n\n[B]\ny=3\n", "A", "y", "new",
     "; head\n[A]\nx=1\ny=new\n\n[B]\ny=3\n"},
    {"key keeps its spelling, names match without case", "[Alpha]\nMixedCase=1\n", "ALPHA",
     "mixedcase", "2", "[Alpha]\nMixedCase=2\n"},
    {"replaces only the first of a repeated key", "[A]\nk=1\nk=2\n", "A", "k", "3",
     "[A]\nk=3\nk=2\n"},
    {"written twice stays one key", "[A]\n", "A", "k", "1", "[A]\nk=1\n"},
    {"adds a key after the section's last non-blank line", "[A]\nx=1\n; note\n\n[B]\ny=2\n", "A",
     "z", "9", "[A]\nx=1\n; note\nz=9\n\n[B]\ny=2\n"},
    {"adds a key to an empty section", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
    {"adds a missing section at the end", "[A]\nx=1\n", "New", "k", "v", "[A]\nx=1\n[New]\nk=v\n"},
    {"ends an unterminated last line before adding", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
    {"ends an unterminated last line before a new section", "[A]\nx=1", "B", "k", "v",
     "[A]\nx=1\n[B]\nk=v\n"},
    {"same value leaves the file as it was", "[A]\nk =  same \n", "A", "k", "same",
     "[A]\nk =  same \n"},
    {"empty value", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
    {"creates the file with CRLF lines", kMissing, "A", "k", "v", "[A]\r\nk=v\r\n"},
};

// Lines turns LF fixture text into CRLF when the parameter is true, so expected and starting text
// share one form.
class IniWriteTest : public ::testing::TestWithParam<bool> {
 protected:
  std::string Lines(const char* text) const {
    return GetParam() ? WithCrLf(text) : std::string(text);
  }
  ScratchFolder scratch_;
};

TEST_P(IniWriteTest, WritesChangeOnlyTheLinesAskedFor) {
  for (const WriteCase& c : kWriteCases) {
    const std::string file = scratch_.Path("w.ini");
    // Every case reuses w.ini, so it is removed first. Otherwise the kMissing case would find the
    // previous case's file.
    std::remove(file.c_str());
    if (c.before != kMissing) scratch_.Write("w.ini", Lines(c.before));
    // A new file is CRLF whatever the other files are.
    const std::string expected = c.before == kMissing ? c.after : Lines(c.after);
    ASSERT_TRUE(IniWriteString(file, c.section, c.key, c.value)) << c.label;
    EXPECT_EQ(ReadBytes(file), expected) << c.label;
  }
}

// Reading trims the unquoted padding and strips the matching quotes. Both values therefore read
// back bare, although they were written as given. The second write also adds section B.
TEST_P(IniWriteTest, ValueWrittenIsReadBack) {
  const std::string file = scratch_.Write("rw.ini", Lines("[A]\nk=1\n"));
  ASSERT_TRUE(IniWriteString(file, "A", "k", "  padded value  "));
  ASSERT_TRUE(IniWriteString(file, "B", "q", "\"quoted\""));
  EXPECT_EQ(IniReadString(file, "a", "K", ""), "padded value");
  EXPECT_EQ(IniReadString(file, "b", "Q", ""), "quoted");
}

// Deleting removes only the first section's k line, matched without case. A second delete of the
// now-absent key still returns true and changes nothing.
TEST_P(IniWriteTest, DeletesOnlyTheKeyLine) {
  const std::string file = scratch_.Write("d.ini", Lines("[A]\nx=1\nk=2\n[B]\nk=3\n"));
  EXPECT_TRUE(IniDeleteKey(file, "a", "K"));
  EXPECT_EQ(ReadBytes(file), Lines("[A]\nx=1\n[B]\nk=3\n"));
  EXPECT_TRUE(IniDeleteKey(file, "A", "k"));  // already gone: as asked
  EXPECT_EQ(ReadBytes(file), Lines("[A]\nx=1\n[B]\nk=3\n"));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, IniWriteTest, ::testing::Values(false, true),
                         [](const auto& lineEnds) { return lineEnds.param ? "CrLf" : "Lf"; });

// Cases whose line ends matter byte for byte: taken as they are, not in both line-end forms.
struct RawWriteCase {
  const char* label;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};

// Every row writes into section A. A replaced line keeps its own end: x's line stays LF in a
// CRLF-headed file. An added line takes the end of the file's first line, here CRLF. A value with
// a line feed is written as is, leaving an extra line after k=v.
const RawWriteCase kRawWriteCases[] = {
    {"replaced line keeps its own end", "[A]\r\nx=1\ny=2\r\n", "x", "9", "[A]\r\nx=9\ny=2\r\n"},
    {"new line takes the file's first end", "[A]\r\nx=1\ny=2\n", "z", "3",
     "[A]\r\nx=1\ny=2\nz=3\r\n"},
    {"embedded line feed, LF file", "[A]\nk=1\n", "k", "v\n", "[A]\nk=v\n\n"},
    {"embedded line feed, CRLF file", "[A]\r\nk=1\r\n", "k", "v\n", "[A]\r\nk=v\n\r\n"},
};

TEST(IniWrite, LineEndsAreKeptAndValuesWrittenLiterally) {
  ScratchFolder scratch;
  for (const RawWriteCase& c : kRawWriteCases) {
    const std::string file = scratch.Write("raw.ini", c.before);
    ASSERT_TRUE(IniWriteString(file, "A", c.key, c.value)) << c.label;
    EXPECT_EQ(ReadBytes(file), c.after) << c.label;
  }
  // After the last raw case, k's line is "k=v" followed by a bare line feed, so reading k gives
  // "v" and not the default.
  EXPECT_EQ(IniReadString(scratch.Path("raw.ini"), "A", "k", "x"), "v");
}

// Each refused write returns false: a folder that does not exist, an empty section name, or a key
// of only blanks. The existing file's bytes must be unchanged afterwards.
TEST(IniWrite, RefusesWhatCannotBeWrittenAndLosesNothing) {
  ScratchFolder scratch;
  EXPECT_FALSE(IniWriteString(scratch.Path("no-such-folder/x.ini"), "A", "k", "v"));
  const std::string file = scratch.Write("keep.ini", "[A]\nk=1\n");
  EXPECT_FALSE(IniWriteString(file, "", "k", "v"));
  EXPECT_FALSE(IniWriteString(file, "A", "  ", "v"));
  EXPECT_EQ(ReadBytes(file), "[A]\nk=1\n");
}

// An INI file that is there but cannot be read whole must not be replaced by a fresh one.
TEST(IniWrite, LeavesAFileTooLargeToReadAlone) {
  ScratchFolder scratch;
  const std::string file = scratch.Write("huge.ini", "[A]\nk=1\n");
  // One byte over kFileSizeLimit. Truncate extends the file sparsely and keeps the original 8
  // bytes at its head. The test checks the size and those bytes after the refused write.
  const auto size = static_cast<off_t>(kFileSizeLimit) + 1;
  ASSERT_EQ(truncate(file.c_str(), size), 0);
  EXPECT_FALSE(IniWriteString(file, "A", "k", "2"));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, size);
  std::string head(8, '\0');
  std::ifstream(file, std::ios::binary).read(head.data(), 8);
  EXPECT_EQ(head, "[A]\nk=1\n");
}

// After the value changes, the rewritten file must still have mode 0640.
TEST(IniWrite, KeepsThePermissionsOfAnExistingFile) {
  ScratchFolder scratch;
  const std::string file = scratch.Write("perm.ini", "[A]\nk=1\n");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(IniWriteString(file, "A", "k", "2"));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(IniWrite, LeavesAWriteProtectedFileAlone) {
  // Root's writes ignore the 0444 mode, so the refusal could not be seen. The test is skipped
  // there.
  if (geteuid() == 0) GTEST_SKIP() << "root writes through any protection";
  ScratchFolder scratch;
  const std::string file = scratch.Write("ro.ini", "[A]\nk=1\n");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_FALSE(IniWriteString(file, "A", "k", "2"));
  EXPECT_EQ(ReadBytes(file), "[A]\nk=1\n");
}

// Four threads each add 25 distinct keys to [Shared], so 100 keys must be present at the end. Each
// must read back as t*1000+k; for example t1k3 reads 1003. A write by one thread must not drop a
// key another thread has just added.
TEST(IniWrite, ConcurrentWritersInOneProcessLoseNoKey) {
  ScratchFolder scratch;
  const std::string file = scratch.Write("c.ini", "[Shared]\n");
  constexpr int kThreads = 4;
  constexpr int kKeysEach = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&file, t] {
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
        IniWriteString(file, "Shared", key, std::to_string(t * 1000 + k));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  ASSERT_EQ(IniSectionKeys(file, "Shared").size(), static_cast<std::size_t>(kThreads * kKeysEach));
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
      EXPECT_EQ(IniReadInt(file, "Shared", key, -1), t * 1000 + k) << key;
    }
  }
}

}  // namespace
}  // namespace nvkit::platform
