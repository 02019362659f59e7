/*
 * Checks how hidraw node names are drawn from device paths, and that a failed open explains
 * itself: a refused open gives the system's "Permission denied" plus a pointer to the udev rules,
 * a missing node only the system error. Refusal is produced by an injected opener that fails with
 * EACCES and, for non-root users, by a real file with mode 0.
 */
#include "platform/hid/hidraw_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace nvkit::platform::hid {
namespace {

struct NodeCase {
  const char* path;
  const char* node;  // null: not a hidraw node
};

TEST(HidrawBackend, NodeNameComesFromTheDevicePath) {
  // A name needs digits after "hidraw", and a path continuing past the node, as with "/../sda",
  // gives nothing.
  const NodeCase cases[] = {
      {"/dev/hidraw0", "hidraw0"}, {"/dev/hidraw12", "hidraw12"},
      {"hidraw3", "hidraw3"},      {"/dev/hidraw", nullptr},
      {"/dev/hidrawX", nullptr},   {"/dev/hidraw1/../sda", nullptr},
      {"vhid/echo", nullptr},      {"", nullptr},
  };
  for (const NodeCase& c : cases) {
    const auto node = HidrawNodeName(c.path);
    if (c.node) {
      ASSERT_TRUE(node) << c.path;
      EXPECT_EQ(*node, c.node);
    } else {
      EXPECT_FALSE(node) << c.path;
    }
  }
}

// A node that exists but may not be opened is not "no adapter": the user learns why and what
// fixes it.
void ExpectPermissionMessage(const OpenFailure& failure, const std::string& path) {
  const std::string& text = failure.reason;
  EXPECT_NE(text.find("cannot open " + path + ": Permission denied"), std::string::npos) << text;
  EXPECT_NE(text.find("udev rules 70-nvkit.rules"), std::string::npos) << text;
}

// Takes the same path and flags as an open call and fails as a refused open would: errno EACCES,
// result -1.
int RefuseAsWithoutPermission(const char*, int) {
  errno = EACCES;
  return -1;
}

TEST(HidrawBackend, ANodeTheSystemRefusesGivesThePermissionMessage) {
  OpenFailure failure;
  EXPECT_FALSE(OpenHidrawWith("/dev/hidraw250", RefuseAsWithoutPermission, &failure));
  ExpectPermissionMessage(failure, "/dev/hidraw250");
}

TEST(HidrawBackend, ANodeThisUserCannotOpenGivesThePermissionMessage) {
  // Root bypasses file mode bits, so the mode-0 file would open.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root opens any file; the refused open is covered through the opener above";
  }
  char pattern[] = "/tmp/nvkit-hidraw.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder(pattern);
  const std::string node = (folder / "hidraw9").string();
  std::ofstream(node).put('x');
  ASSERT_EQ(chmod(node.c_str(), 0), 0);
  OpenFailure failure;
  EXPECT_FALSE(OpenHidraw(node, &failure));
  ExpectPermissionMessage(failure, node);
  std::filesystem::remove_all(folder);
}

TEST(HidrawBackend, AMissingNodeSaysSoWithoutBlamingPermissions) {
  OpenFailure failure;
  EXPECT_FALSE(OpenHidraw("/nonexistent/hidraw0", &failure));
  // An exact match: a missing node gets no udev hint.
  EXPECT_EQ(failure.reason, "cannot open /nonexistent/hidraw0: No such file or directory");
}

}  // namespace
}  // namespace nvkit::platform::hid
