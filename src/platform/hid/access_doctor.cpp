#include "platform/hid/access_doctor.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/hid/device_claim.h"

namespace nvkit::platform::hid {
namespace {

namespace fs = std::filesystem;

struct UsbId {
  uint16_t vendor = 0;
  uint16_t product = 0;
};

struct HidrawNode {
  std::string name;  // "hidraw3"
  uint16_t product = 0;
};

constexpr const char* kApplyRules =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::optional<uint16_t> HexWord(const std::string& text) {
  unsigned value = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%x%c", &value, &rest) != 1 || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

bool Matches(const UsbId& id, uint16_t vendorId, uint16_t productId) {
  return id.vendor == vendorId && (productId == 0 || id.product == productId);
}

// The USB devices (sysfs names such as "1-1.2") with the identifiers.
std::vector<std::string> UsbDevicesOf(uint16_t vendorId, uint16_t productId, const fs::path& sys) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sys / "bus/usb/devices", error)) {
    const auto vendor = HexWord(FirstLine(entry.path() / "idVendor"));
    const auto product = HexWord(FirstLine(entry.path() / "idProduct"));
    if (vendor && product && Matches({*vendor, *product}, vendorId, productId)) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "HID_ID=0003:0000FFF0:00007601" in the HID device's uevent: bus, vendor, product.
std::optional<UsbId> HidIdOf(const fs::path& uevent) {
  std::ifstream in(uevent);
  for (std::string line; std::getline(in, line);) {
    unsigned bus = 0, vendor = 0, product = 0;
    if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3 &&
        vendor <= 0xFFFF && product <= 0xFFFF) {
      return UsbId{static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)};
    }
  }
  return std::nullopt;
}

std::vector<HidrawNode> HidrawNodesOf(uint16_t vendorId, uint16_t productId, const fs::path& sys) {
  std::vector<HidrawNode> nodes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sys / "class/hidraw", error)) {
    const auto id = HidIdOf(entry.path() / "device/uevent");
    if (id && Matches(*id, vendorId, productId)) {
      nodes.push_back({entry.path().filename().string(), id->product});
    }
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const HidrawNode& a, const HidrawNode& b) { return a.name < b.name; });
  return nodes;
}

// A rules file that names the vendor as udev compares it (four lower-case hex digits).
bool RulesInstalled(uint16_t vendorId, const std::vector<fs::path>& folders) {
  const std::string needle = fmt::format("ATTRS{{idVendor}}==\"{:04x}\"", vendorId);
  for (const fs::path& folder : folders) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().extension() != ".rules") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find(needle) != std::string::npos) return true;
    }
  }
  return false;
}

std::string InstallAdvice(uint16_t vendorId, const fs::path& rulesFile) {
  const std::string source = rulesFile.empty() ? "70-nvkit.rules" : rulesFile.string();
  return fmt::format(
      "the udev rules for vendor ID {:04x} are not installed: sudo cp {} /etc/udev/rules.d/ && {}",
      vendorId, source, kApplyRules);
}

// Another program's hold on the node, as text; "" when nobody holds it or it cannot be opened.
std::string HolderOf(const fs::path& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  OpenFailure failure;
  const bool claimed = ClaimNode(fd, failure) != nullptr;
  ::close(fd);
  return claimed || !failure.InUse() ? std::string() : DescribeOpenFailure(failure, node.string());
}

bool AccessibleByDefault(const fs::path& node) {
  return ::access(node.c_str(), R_OK | W_OK) == 0;
}

}  // namespace

std::filesystem::path BuiltRulesFile() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path rules = program.parent_path().parent_path() / "packaging/udev/70-nvkit.rules";
  return fs::exists(rules, error) ? rules : fs::path();
}

std::vector<DoctorFinding> ExamineDeviceAccess(std::string_view what, uint16_t vendorId,
                                               uint16_t productId, const DoctorSystem& system) {
  const auto canReadWrite = system.canReadWrite ? system.canReadWrite : AccessibleByDefault;
  const bool rulesInstalled = RulesInstalled(vendorId, system.rulesFolders);
  std::vector<DoctorFinding> findings;
  const std::vector<std::string> usb = UsbDevicesOf(vendorId, productId, system.sys);
  const std::vector<HidrawNode> nodes = HidrawNodesOf(vendorId, productId, system.sys);
  if (usb.empty() && nodes.empty()) {
    findings.push_back({true, fmt::format("no {} (USB vendor ID {:04x}) is attached; lsusb lists "
                                          "what the system sees: check the cable and the hub",
                                          what, vendorId)});
    if (!rulesInstalled) findings.push_back({true, InstallAdvice(vendorId, system.rulesFile)});
    return findings;
  }
  if (nodes.empty()) {
    findings.push_back({true, fmt::format("{} {} is attached but has no hidraw node: the kernel's "
                                          "HID driver did not take it (dmesg says why)",
                                          what, usb.front())});
  }
  bool refused = false;
  for (const HidrawNode& node : nodes) {
    const fs::path path = system.dev / node.name;
    if (!fs::exists(path)) {
      findings.push_back({true, fmt::format("{} is missing although the kernel lists {}: is udev "
                                            "running?",
                                            path.string(), node.name)});
    } else if (!canReadWrite(path)) {
      refused = true;
      findings.push_back(
          {true, rulesInstalled
                     ? fmt::format("{} is not readable and writable by this user although the "
                                   "udev rules are installed: apply them with {}, or unplug and "
                                   "replug the {} (the rules give access to the user at the seat)",
                                   path.string(), kApplyRules, what)
                     : fmt::format("{} is not readable and writable by this user", path.string())});
    } else if (const std::string holder = HolderOf(path); !holder.empty()) {
      findings.push_back({true, holder + ": end that program first"});
    } else {
      findings.push_back(
          {false, fmt::format("{} ({} 0x{:04X}) is ready", path.string(), what, node.product)});
    }
  }
  if (refused && !rulesInstalled) {
    findings.push_back({true, InstallAdvice(vendorId, system.rulesFile)});
  }
  return findings;
}

int PrintFindings(const std::vector<DoctorFinding>& findings) {
  bool ready = false;
  bool problem = false;
  for (const DoctorFinding& finding : findings) {
    fmt::print("{}: {}\n", finding.problem ? "problem" : "ok", finding.text);
    problem = problem || finding.problem;
    ready = ready || !finding.problem;
  }
  return ready && !problem ? 0 : 1;
}

}  // namespace nvkit::platform::hid
