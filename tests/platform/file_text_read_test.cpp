// The whole-file reader's rule: regular files up to a limit, everything else refused before a
// byte is read (a FIFO without a writer would block, /dev/zero would never end).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_text.h"
#include "platform/scratch_folder.h"

namespace nvkit::platform {
namespace {

using testing::ScratchFolder;

TEST(ReadFileLimited, TakesRegularFilesAndRefusesEverythingElse) {
  ScratchFolder folder;
  const std::string fifo = folder.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sixteen = folder.Write("sixteen", "0123456789abcdef");
  struct Case {
    const char* name;
    std::string path;
    uint64_t limit;
    FileReadStatus status;
    const char* error;
  };
  const Case cases[] = {
      {"at the limit", sixteen, 16, FileReadStatus::Ok, ""},
      {"empty", folder.Write("empty", ""), 0, FileReadStatus::Ok, ""},
      {"one byte over", sixteen, 15, FileReadStatus::TooLarge,
       "the file is 16 bytes, more than the 15 bytes allowed"},
      {"missing", folder.Path("missing"), 16, FileReadStatus::Missing, "No such file"},
      {"under a file", sixteen + "/x", 16, FileReadStatus::Missing, "Not a directory"},
      {"directory", folder.Root().string(), 16, FileReadStatus::NotRegular,
       "not a regular file (a directory)"},
      {"FIFO", fifo, 16, FileReadStatus::NotRegular, "not a regular file (a FIFO)"},
      {"endless device", "/dev/zero", kFileSizeLimit, FileReadStatus::NotRegular,
       "not a regular file (a character device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileRead read = ReadFileLimited(c.path, c.limit);
    EXPECT_EQ(read.status, c.status);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    EXPECT_EQ(static_cast<bool>(read), c.status == FileReadStatus::Ok);
    if (read) {
      EXPECT_EQ(read.bytes, testing::ReadBytes(c.path));
    }
  }
  EXPECT_EQ(ReadWholeFile(fifo), std::nullopt);
}

// A sparse file costs no disk; the reader must refuse it by its size, not by reading it.
TEST(ReadFileLimited, ALargeFileIsRefusedByItsSizeAlone) {
  ScratchFolder folder;
  const std::string huge = folder.Write("huge", "x");
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kFileSizeLimit) + 1), 0);
  const FileRead read = ReadFileLimited(huge);
  EXPECT_EQ(read.status, FileReadStatus::TooLarge);
  EXPECT_EQ(read.size, kFileSizeLimit + 1);
  EXPECT_TRUE(read.bytes.empty());
}

}  // namespace
}  // namespace nvkit::platform
