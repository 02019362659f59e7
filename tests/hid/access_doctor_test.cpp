// The access doctor on made-up system trees: sysfs with USB and hidraw entries, the device
// folder with regular files standing in for the nodes, and udev rules folders.
#include "platform/hid/access_doctor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "flock_process.h"

namespace nvkit::platform::hid {
namespace {

namespace fs = std::filesystem;

// Vendor ID the doctor is asked about; fmt turns it into "fff0", the text the rules file and
// expected findings use.
constexpr uint16_t kVendor = 0xFFF0;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Builds a throw-away system tree under the temp folder and a DoctorSystem pointing at it, so
// ExamineDeviceAccess reads only this tree, with the permission check answered from refused.
class FakeSystem {
 public:
  // The pid in the folder name keeps test processes running at once apart, and remove_all clears a
  // tree left behind by an earlier run with the same pid.
  FakeSystem() : root_(fs::temp_directory_path() / ("nvkit-doctor-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys/bus/usb/devices");
    fs::create_directories(root_ / "sys/class/hidraw");
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "rules");
    system.sys = root_ / "sys";
    system.dev = root_ / "dev";
    system.rulesFolders = {root_ / "rules"};
    // The test never creates this file; the path only appears in the expected install hint.
    system.rulesFile = "/opt/nvkit/70-nvkit.rules";
    // The lambda holds this, so a FakeSystem must stay where it was built; a copy's system would
    // still consult the original refused set.
    system.canReadWrite = [this](const fs::path& node) { return !refused.count(node.filename()); };
  }
  ~FakeSystem() { fs::remove_all(root_); }

  void AttachUsb(const std::string& name, uint16_t vendor, uint16_t product) {
    WriteFile(root_ / "sys/bus/usb/devices" / name / "idVendor", fmt(vendor));
    WriteFile(root_ / "sys/bus/usb/devices" / name / "idProduct", fmt(product));
  }
  // A hidraw node the kernel lists; `inDev` also makes its device file.
  void AddHidraw(const std::string& node, uint16_t vendor, uint16_t product, bool inDev = true) {
    // The uevent carries vendor and product as eight hex digits in HID_ID, e.g. "0000fff0" for
    // kVendor.
    WriteFile(root_ / "sys/class/hidraw" / node / "device/uevent",
              "DRIVER=hid-generic\nHID_ID=0003:0000" + fmt(vendor) + ":0000" + fmt(product) +
                  "\nHID_NAME=Norvane NV-Probe\n");
    if (inDev) WriteFile(root_ / "dev" / node, "");
  }
  void InstallRules() {
    WriteFile(root_ / "rules/70-nvkit.rules",
              "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"fff0\", TAG+=\"uaccess\"\n");
  }
  std::string Dev(const std::string& node) const { return (root_ / "dev" / node).string(); }
  const fs::path& Root() const { return root_; }

  DoctorSystem system;
  std::set<fs::path> refused;  // node names this user may not open

 private:
  static std::string fmt(uint16_t value) {
    // Four hex digits plus the terminating NUL fill the five chars; 0x7601 gives "7601".
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
  }
  fs::path root_;
};

// Collects the texts of problem findings when problems is true, otherwise of the other findings,
// which the tests read as ready reports.
std::vector<std::string> Texts(const std::vector<DoctorFinding>& findings, bool problems) {
  std::vector<std::string> texts;
  for (const DoctorFinding& f : findings) {
    if (f.problem == problems) texts.push_back(f.text);
  }
  return texts;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(AccessDoctor, FindsEachObstacle) {
  struct Case {
    const char* name;
    // Which parts of the tree exist: the USB device, its hidraw entry, the node file in dev,
    // access for this user, the rules file, and whether the device carries a vendor ID other than
    // kVendor.
    bool usb, hidraw, inDev, readable, rules, otherVendorOnly;
    std::vector<std::string> problems;  // a part of each expected problem text
    bool ready;
  };
  const Case cases[] = {
      {"nothing attached",
       false,
       false,
       false,
       false,
       true,
       false,
       {"no NV-Probe (USB vendor ID fff0) is attached"},
       false},
      {"nothing attached, no rules",
       false,
       false,
       false,
       false,
       false,
       false,
       {"no NV-Probe (USB vendor ID fff0) is attached",
        "rules for vendor ID fff0 are not installed: sudo cp "
        "/opt/nvkit/70-nvkit.rules /etc/udev/rules.d/"},
       false},
      {"another vendor's device only",
       true,
       true,
       true,
       true,
       true,
       true,
       {"no NV-Probe (USB vendor ID fff0) is attached"},
       false},
      {"ready", true, true, true, true, true, false, {}, true},
      {"ready without rules (root)", true, true, true, true, false, false, {}, true},
      {"no hidraw node",
       true,
       false,
       false,
       false,
       true,
       false,
       {"NV-Probe 1-1 is attached but has no hidraw node"},
       false},
      {"node missing in /dev",
       true,
       true,
       false,
       false,
       true,
       false,
       {"hidraw3 is missing although the kernel lists hidraw3"},
       false},
      {"rules not applied",
       true,
       true,
       true,
       false,
       true,
       false,
       {"not readable and writable by this user although the udev rules are installed: apply "
        "them with sudo udevadm control --reload-rules"},
       false},
      {"rules missing",
       true,
       true,
       true,
       false,
       false,
       false,
       {"hidraw3 is not readable and writable by this user",
        "rules for vendor ID fff0 are not installed"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    // otherVendorOnly uses 0x1D6B instead of kVendor, so USB and hidraw entries exist but none
    // matches.
    const uint16_t vendor = c.otherVendorOnly ? 0x1D6B : kVendor;
    if (c.usb) fake.AttachUsb("1-1", vendor, 0x7601);
    if (c.hidraw) fake.AddHidraw("hidraw3", vendor, 0x7601, c.inDev);
    // Refusal goes by node file name, matching the filename lookup in canReadWrite.
    if (!c.readable) fake.refused.insert("hidraw3");
    if (c.rules) fake.InstallRules();
    // With product 0 in this call, the 0x7601 device is still found; the next test shows that a
    // nonzero product filters.
    const auto findings = ExamineDeviceAccess("NV-Probe", kVendor, 0, fake.system);
    const auto problems = Texts(findings, true);
    // The counts must match too, so no extra problem may be reported.
    EXPECT_EQ(problems.size(), c.problems.size()) << ::testing::PrintToString(problems);
    for (const std::string& part : c.problems) {
      EXPECT_TRUE(AnyContains(problems, part)) << part << "\n"
                                               << ::testing::PrintToString(problems);
    }
    const auto ready = Texts(findings, false);
    // A ready case must yield a non-problem finding, and the first one names the dev node and the
    // product in hex.
    EXPECT_EQ(!ready.empty(), c.ready) << ::testing::PrintToString(ready);
    if (c.ready) {
      EXPECT_EQ(ready.front(), fake.Dev("hidraw3") + " (NV-Probe 0x7601) is ready");
    }
  }
}

TEST(AccessDoctor, OnlyTheChosenProductCounts) {
  FakeSystem fake;
  fake.InstallRules();
  fake.AttachUsb("1-1", kVendor, 0x5700);
  fake.AddHidraw("hidraw1", kVendor, 0x5700);
  // Asking for product 0x7601 ignores the attached 0x5700 device, so the doctor reports nothing
  // attached and nothing ready.
  const auto findings = ExamineDeviceAccess("NV-Probe", kVendor, 0x7601, fake.system);
  EXPECT_TRUE(AnyContains(Texts(findings, true), "no NV-Probe (USB vendor ID fff0) is attached"));
  EXPECT_TRUE(Texts(findings, false).empty());
}

TEST(AccessDoctor, NamesTheProgramHoldingTheNode) {
  FakeSystem fake;
  fake.InstallRules();
  fake.AttachUsb("1-1", kVendor, 0x7601);
  fake.AddHidraw("hidraw3", kVendor, 0x7601);
  fake.AddHidraw("hidraw4", kVendor, 0x7601);
  // A flock process locks hidraw3, with its ready marker in the tree's root; the doctor must name
  // that pid and still report hidraw4 ready.
  testing::FlockHolder holder(fake.Dev("hidraw3"), fake.Root().string());
  ASSERT_GT(holder.Pid(), 0);
  const auto findings = ExamineDeviceAccess("NV-Probe", kVendor, 0, fake.system);
  EXPECT_EQ(Texts(findings, true),
            std::vector<std::string>{fake.Dev("hidraw3") + " in use by another program (pid " +
                                     std::to_string(holder.Pid()) + "): end that program first"});
  EXPECT_EQ(Texts(findings, false),
            std::vector<std::string>{fake.Dev("hidraw4") + " (NV-Probe 0x7601) is ready"});
  // With one problem finding here, PrintFindings returns 1.
  EXPECT_EQ(PrintFindings(findings), 1);
}

}  // namespace
}  // namespace nvkit::platform::hid
