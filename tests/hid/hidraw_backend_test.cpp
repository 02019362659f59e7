#include "platform/hid/hidraw_backend.h"

#include <gtest/gtest.h>

namespace nvkit::platform::hid {
namespace {

struct NodeCase {
  const char* path;
  const char* node;  // null: not a hidraw node
};

TEST(HidrawBackend, NodeNameComesFromTheDevicePath) {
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

TEST(HidrawBackend, PathOutsideHidrawDoesNotOpen) {
  EXPECT_FALSE(OpenHidraw("/nonexistent/hidraw0"));
}

}  // namespace
}  // namespace nvkit::platform::hid
