// The hold on a device node: shared by every handle of this process, refused to another process
// with its pid. A regular file stands in for the hidraw node (the lock does not care), and the
// util-linux flock program plays the other process.
#include "platform/hid/device_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "flock_process.h"

namespace nvkit::platform::hid {
namespace {

namespace fs = std::filesystem;

class DeviceClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("nvkit-claim-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    node_ = (folder_ / "hidraw-stand-in").string();
    ::close(::open(node_.c_str(), O_WRONLY | O_CREAT, 0600));
  }
  void TearDown() override { fs::remove_all(folder_); }

  int OpenNode() const { return ::open(node_.c_str(), O_RDWR | O_CLOEXEC); }

  // Whether another process could take the lock right now.
  bool FreeForOthers() const {
    const pid_t pid = testing::SpawnFlock({"--nonblock", node_, "true"});
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  fs::path folder_;
  std::string node_;
};

TEST_F(DeviceClaimTest, HandlesOfOneProcessShareTheHoldUntilTheLastCloses) {
  const int first = OpenNode();
  const int second = OpenNode();
  OpenFailure failure;
  auto claim = ClaimNode(first, failure);
  ASSERT_TRUE(claim) << failure.reason;
  auto again = ClaimNode(second, failure);
  ASSERT_TRUE(again) << failure.reason;
  EXPECT_EQ(claim, again);
  // Closing a descriptor of the node (as a record lock would not survive) keeps the hold.
  ::close(first);
  claim.reset();
  EXPECT_FALSE(FreeForOthers());
  ::close(second);
  again.reset();
  EXPECT_TRUE(FreeForOthers());
}

TEST_F(DeviceClaimTest, AnotherProcessesHoldIsRefusedWithItsPid) {
  testing::FlockHolder flock(node_, folder_.string());
  const pid_t holder = flock.Pid();
  ASSERT_GT(holder, 0);

  const int fd = OpenNode();
  OpenFailure failure;
  EXPECT_FALSE(ClaimNode(fd, failure));
  EXPECT_EQ(failure.holderPid, holder);
  EXPECT_EQ(DescribeOpenFailure(failure, "adapter"),
            "adapter in use by another program (pid " + std::to_string(holder) + ")");
  ::close(fd);
}

}  // namespace
}  // namespace nvkit::platform::hid
