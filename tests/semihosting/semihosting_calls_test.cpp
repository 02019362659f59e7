// Semihosting calls against a RAM image and a recording console: what newlib's rdimon start-up
// and stdio do, the exit codes, and every way a path could leave the allowed folder.
#include "semihosting/semihosting_calls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "semihosting/semihosting_operations.h"
#include "semihosting/target_ram.h"

namespace nvkit::host::semihosting {
namespace {

namespace fs = std::filesystem;
// The all-ones word that a failing call leaves in r0; the tests compare r0 against it.
constexpr uint32_t kFailed = 0xFFFFFFFFu;

// Each test gets a new fixture, so RAM, console output and open handles start empty. Member order
// matters: calls takes ram and console by reference, so those two must be declared, and built,
// before it.
class Semihosting : public ::testing::Test {
 protected:
  // The parameter block is three words: the name's address, the open mode and the name's length.
  // The name is placed without a terminating zero, so the call must rely on the length. r0 is the
  // new handle, or kFailed.
  uint32_t Open(std::string_view name, uint32_t mode) {
    return calls.Call(kSysOpen, ram.Block({ram.Put(name), mode, uint32_t(name.size())})).r0;
  }
  // The block is {handle, data address, length}. r0 counts the bytes not written, so 0 means
  // everything went out and, for example, 1 for a one-byte write means nothing did.
  uint32_t Write(uint32_t handle, std::string_view bytes) {
    return calls.Call(kSysWrite, ram.Block({handle, ram.Put(bytes), uint32_t(bytes.size())})).r0;
  }
  // The parameter is ignored. r0 is the error code left by the most recent failing call.
  uint32_t Errno() { return calls.Call(kSysErrno, 0).r0; }

  TargetRam ram;
  RecordingConsole console;
  // A null folder turns host file access off, as the HostFiles test checks. The string is the
  // command line that kSysGetCmdline hands back.
  SemihostingCalls calls{ram, console, nullptr, "fixture --verbose"};
};

// WriteC writes one byte and Write0 writes up to the zero, without the zero. The 100-byte run
// shows the whole string arrives. ":tt" with mode 4 becomes stdout and with mode 8 stderr, each
// going to its own console stream.
TEST_F(Semihosting, ConsoleCallsReachTheConsole) {
  calls.Call(kSysWriteC, ram.Put("A"));
  calls.Call(kSysWrite0, ram.Put(std::string(100, 'b') + '\0'));
  const uint32_t out = Open(":tt", 4);
  const uint32_t err = Open(":tt", 8);
  EXPECT_EQ(Write(out, "to stdout\n"), 0u);
  EXPECT_EQ(Write(err, "to stderr\n"), 0u);
  EXPECT_EQ(console.out, "A" + std::string(100, 'b') + "to stdout\n");
  EXPECT_EQ(console.err, "to stderr\n");
  EXPECT_EQ(calls.Call(kSysIsTty, ram.Block({out})).r0, 1u);
}

// Reads share the console's input. The 3-byte read takes "hi\n" and leaves "z" for ReadC.
TEST_F(Semihosting, ConsoleInputIsReadIntoTargetMemory) {
  console.input = "hi\nz";
  const uint32_t in = Open(":tt", 0);
  // The buffer's bytes still hold TargetRam's 0xCD fill until a read overwrites them.
  const uint32_t buffer = ram.Allocate(8);
  EXPECT_EQ(calls.Call(kSysRead, ram.Block({in, buffer, 3})).r0, 0u);
  EXPECT_EQ(ram.Bytes(buffer, 3), "hi\n");
  EXPECT_EQ(calls.Call(kSysReadC, 0).r0, uint32_t{'z'});
  // At the end of the input nothing is read: every byte is reported as not read.
  EXPECT_EQ(calls.Call(kSysRead, ram.Block({in, buffer, 8})).r0, 8u);
}

// The special name opens a 5-byte pseudo-file whose length and content are checked here. Closing
// it twice shows that close releases the handle: the second close fails with EBADF.
TEST_F(Semihosting, FeatureFileOffersTheExtendedExitAndSeparateStreams) {
  const uint32_t features = Open(":semihosting-features", 0);
  ASSERT_NE(features, kFailed);
  EXPECT_EQ(calls.Call(kSysFlen, ram.Block({features})).r0, 5u);
  const uint32_t buffer = ram.Allocate(8);
  EXPECT_EQ(calls.Call(kSysRead, ram.Block({features, buffer, 5})).r0, 0u);
  EXPECT_EQ(ram.Bytes(buffer, 5), std::string("SHFB\x03", 5));
  EXPECT_EQ(calls.Call(kSysClose, ram.Block({features})).r0, 0u);
  EXPECT_EQ(calls.Call(kSysClose, ram.Block({features})).r0, kFailed);
  EXPECT_EQ(Errno(), uint32_t{EBADF});
}

// For kSysExit the parameter is the reason itself. For kSysExitExtended it points to a two-word
// block of {reason, subcode}. The table pins this: the subcode 3 becomes the status only with the
// application-exit reason, while 0x20023 gives status 1 either way.
TEST_F(Semihosting, ExitCodes) {
  struct Case {
    uint32_t operation;
    std::vector<uint32_t> block;  // empty: the reason is the parameter itself
    uint32_t reason;
    int status;
  } cases[] = {
      {kSysExit, {}, kAdpStoppedApplicationExit, 0},
      {kSysExit, {}, 0x20023, 1},  // run-time error (abort)
      {kSysExitExtended, {kAdpStoppedApplicationExit, 3}, 0, 3},
      {kSysExitExtended, {0x20023, 3}, 0, 1},
  };
  for (const Case& c : cases) {
    // Only two block words are read, matching the extended-exit block.
    const uint32_t parameter = c.block.empty() ? c.reason : ram.Block({c.block[0], c.block[1]});
    const CallResult result = calls.Call(c.operation, parameter);
    // An exit call must produce an exit code, not just an r0 value.
    ASSERT_TRUE(result.exitCode.has_value());
    EXPECT_EQ(*result.exitCode, c.status) << c.operation << " " << parameter;
  }
}

// The four heap-info words start as 1..4 so that the zeros afterwards show the call wrote them.
// GetCmdline writes "fixture --verbose" plus its zero (17 + 1 = 18 bytes) and stores 17 in the
// block's second word. A 4-byte buffer cannot hold those 18 bytes, so that call fails.
TEST_F(Semihosting, HeapInfoLeavesTheLayoutToTheProgramAndCommandLineIsGiven) {
  const uint32_t info = ram.Block({1, 2, 3, 4});
  EXPECT_EQ(calls.Call(kSysHeapInfo, ram.Block({info})).r0, 0u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ram.Word(info + 4 * i), 0u);
  const uint32_t buffer = ram.Allocate(32);
  const uint32_t block = ram.Block({buffer, 32});
  EXPECT_EQ(calls.Call(kSysGetCmdline, block).r0, 0u);
  EXPECT_EQ(ram.Bytes(buffer, 18), std::string("fixture --verbose\0", 18));
  EXPECT_EQ(ram.Word(block + 4), 17u);
  EXPECT_EQ(calls.Call(kSysGetCmdline, ram.Block({buffer, 4})).r0, kFailed);
}

// 0x10 lies below TargetRam::kBase, so the parameter block cannot be read and the call gives
// EFAULT. For the Write0 case, the 4096-byte RAM leaves 6 bytes after kBase + 4090. Those bytes
// are still 0xCD fill, so no terminating zero is found before memory ends.
TEST_F(Semihosting, UnknownOperationsAndBadAddressesFailWithAnErrno) {
  EXPECT_EQ(calls.Call(0x12 /* SYS_SYSTEM */, 0).r0, kFailed);
  EXPECT_EQ(Errno(), kTargetEnosys);
  EXPECT_EQ(calls.Call(0xDEAD, 0).r0, kFailed);
  EXPECT_EQ(calls.Call(kSysOpen, 0x10).r0, kFailed);  // parameter block outside memory
  EXPECT_EQ(Errno(), uint32_t{EFAULT});
  EXPECT_EQ(Write(77, "x"), 1u);  // unknown handle: nothing written
  EXPECT_EQ(Errno(), uint32_t{EBADF});
  EXPECT_EQ(calls.Call(kSysWrite0, TargetRam::kBase + 4090).r0, kFailed);  // no end in memory
}

// Both absolute and relative names are refused. The notice naming --semihosting-root is given
// once, not once per call. Remove reports the error code itself in r0 instead of kFailed.
TEST_F(Semihosting, HostFilesAreOffUnlessAFolderIsGiven) {
  EXPECT_EQ(Open("/etc/passwd", 0), kFailed);
  EXPECT_EQ(Errno(), uint32_t{EACCES});
  EXPECT_EQ(Open("data.txt", 4), kFailed);
  ASSERT_EQ(console.notices.size(), 1u) << "told once";
  EXPECT_NE(console.notices[0].find("--semihosting-root"), std::string::npos);
  const uint32_t name = ram.Put("data.txt");
  EXPECT_EQ(calls.Call(kSysRemove, ram.Block({name, 8})).r0, uint32_t{EACCES});
}

// Each test builds a tree under the temp folder, named by process id and test name, so parallel
// runs do not collide. The remove_all clears leftovers from an earlier run. secret.txt sits
// outside root. link-out points at it, dir-out points at the folder above root, and link-in is a
// relative link to a file inside root.
class ConfinedFiles : public Semihosting {
 protected:
  void SetUp() override {
    top = fs::temp_directory_path() /
          fs::path("semihosting-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(top);
    fs::create_directories(top / "root/sub");
    std::ofstream(top / "secret.txt") << "outside";
    std::ofstream(top / "root/inside.txt") << "inside";
    fs::create_symlink(top / "secret.txt", top / "root/link-out");
    fs::create_symlink(top, top / "root/dir-out");
    fs::create_symlink("inside.txt", top / "root/link-in");
    std::string error;
    // An ASSERT failure in SetUp stops the test before its body runs.
    folder = std::make_unique<ConfinedDirectory>((top / "root").string(), error);
    ASSERT_TRUE(folder->Valid()) << error;
    // files shares the fixture's ram and console but is given the confined folder. folder is
    // declared before files, so files is destroyed first and never outlives the folder it points
    // to.
    files = std::make_unique<SemihostingCalls>(ram, console, folder.get());
  }
  void TearDown() override { fs::remove_all(top); }

  // r0 is the count of bytes not read, so the string is cut to 64 - r0 bytes. For example, reading
  // "side" leaves r0 = 60.
  std::string ReadAll(uint32_t handle) {
    const uint32_t buffer = ram.Allocate(64);
    const uint32_t notRead = files->Call(kSysRead, ram.Block({handle, buffer, 64})).r0;
    return ram.Bytes(buffer, 64 - notRead);
  }
  uint32_t OpenIn(std::string_view name, uint32_t mode) {
    return files->Call(kSysOpen, ram.Block({ram.Put(name), mode, uint32_t(name.size())})).r0;
  }

  fs::path top;
  std::unique_ptr<ConfinedDirectory> folder;
  std::unique_ptr<SemihostingCalls> files;
};

// Seek takes an absolute offset: after seeking to 2 in the 6-byte "inside", a read returns "side".
// Rename's block is four words: {from, from length, to, to length}.
TEST_F(ConfinedFiles, ReadWriteSeekRemoveAndRenameInsideTheFolder) {
  const uint32_t in = OpenIn("inside.txt", 0);
  ASSERT_NE(in, kFailed);
  EXPECT_EQ(files->Call(kSysFlen, ram.Block({in})).r0, 6u);
  EXPECT_EQ(files->Call(kSysSeek, ram.Block({in, 2})).r0, 0u);
  EXPECT_EQ(ReadAll(in), "side");
  EXPECT_EQ(ReadAll(OpenIn("link-in", 0)), "inside") << "a link that stays inside is followed";

  const uint32_t out = OpenIn("sub/new.txt", 4);
  ASSERT_NE(out, kFailed);
  const std::string_view text = "written";
  EXPECT_EQ(files->Call(kSysWrite, ram.Block({out, ram.Put(text), 7})).r0, 0u);
  EXPECT_EQ(files->Call(kSysClose, ram.Block({out})).r0, 0u);
  const uint32_t from = ram.Put("sub/new.txt");
  const uint32_t to = ram.Put("moved.txt");
  EXPECT_EQ(files->Call(kSysRename, ram.Block({from, 11, to, 9})).r0, 0u);
  std::string moved;
  std::getline(std::ifstream(top / "root/moved.txt"), moved);
  EXPECT_EQ(moved, "written");
  EXPECT_EQ(files->Call(kSysRemove, ram.Block({to, 9})).r0, 0u);
  EXPECT_FALSE(fs::exists(top / "root/moved.txt"));
  // With a folder configured, no notice about --semihosting-root is expected.
  EXPECT_TRUE(console.notices.empty());
}

// Five ways out of root are each tried with modes 0, 4 and 8, and every one must fail with EACCES.
// Renames in both directions and removes are then tried on all but link-out. Only non-zero r0 is
// required there, since remove reports an error code rather than kFailed.
TEST_F(ConfinedFiles, NoPathLeavesTheFolder) {
  const std::string absolute = (top / "secret.txt").string();
  const std::string viaParent = "../secret.txt";
  const std::string viaSubParent = "sub/../../secret.txt";
  const std::string viaLink = "link-out";
  const std::string viaLinkedFolder = "dir-out/secret.txt";
  for (const std::string& path : {absolute, viaParent, viaSubParent, viaLink, viaLinkedFolder}) {
    for (uint32_t mode : {0u, 4u, 8u}) {
      EXPECT_EQ(OpenIn(path, mode), kFailed) << path << " mode " << mode;
      EXPECT_EQ(files->Call(kSysErrno, 0).r0, uint32_t{EACCES}) << path;
    }
    // Renaming or removing the link itself changes only the folder; the other paths must fail.
    if (path == viaLink) continue;
    const uint32_t name = ram.Put(path);
    const uint32_t length = static_cast<uint32_t>(path.size());
    const uint32_t inside = ram.Put("inside.txt");
    EXPECT_NE(files->Call(kSysRename, ram.Block({inside, 10, name, length})).r0, 0u) << path;
    EXPECT_NE(files->Call(kSysRename, ram.Block({name, length, inside, 10})).r0, 0u) << path;
    EXPECT_NE(files->Call(kSysRemove, ram.Block({name, length})).r0, 0u) << path;
  }
  // Reading secret.txt back proves no write or rename reached it. inside.txt still existing proves
  // the renames away from it failed.
  std::string secret;
  std::getline(std::ifstream(top / "secret.txt"), secret);
  EXPECT_EQ(secret, "outside") << "the file outside is untouched";
  EXPECT_TRUE(fs::exists(top / "root/inside.txt"));
  // Removing the link itself is allowed: the file it points to stays.
  const uint32_t link = ram.Put(viaLink);
  // Removing link-out deletes only the link inside root; the file it points to survives.
  EXPECT_EQ(files->Call(kSysRemove, ram.Block({link, 8})).r0, 0u);
  EXPECT_TRUE(fs::exists(top / "secret.txt"));
}

}  // namespace
}  // namespace nvkit::host::semihosting
