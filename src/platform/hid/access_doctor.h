// What stops this user from reaching a USB HID device of one vendor on Linux, found from sysfs,
// the device nodes and the udev rules folders: the device is not attached, it has no hidraw node,
// the node is not readable and writable by this user, the udev rules are missing or were not
// applied, or another program holds the node. One finding per problem, each saying what to do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::platform::hid {

// The rules file built beside this program (build tree), or "" when there is none.
std::filesystem::path BuiltRulesFile();

struct DoctorSystem {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
  std::vector<std::filesystem::path> rulesFolders = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                                     "/lib/udev/rules.d", "/usr/lib/udev/rules.d"};
  // Whether this user may read and write the node (ACLs included); access(2) unless replaced.
  std::function<bool(const std::filesystem::path& node)> canReadWrite;
  // The rules file to install, named in the advice ("" when unknown).
  std::filesystem::path rulesFile = BuiltRulesFile();
};

struct DoctorFinding {
  bool problem = false;
  std::string text;
};

// Findings for the devices with `vendorId` (and, when not 0, `productId`), named `what` in the
// texts ("NV-Probe"): a ready line per usable hidraw node, a problem line per obstacle.
std::vector<DoctorFinding> ExamineDeviceAccess(std::string_view what, uint16_t vendorId,
                                               uint16_t productId, const DoctorSystem& system);

// Prints each finding on its own line ("ok: " or "problem: "); exit status 0 when at least one
// node is ready and nothing is wrong, 1 otherwise.
int PrintFindings(const std::vector<DoctorFinding>& findings);

}  // namespace nvkit::platform::hid
