#include "platform/hid/hidraw_backend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/hid/report_descriptor.h"
#include "platform/hid/wait_readable.h"

namespace nvkit::platform::hid {
namespace {

namespace fs = std::filesystem;

// hidapi's enumeration and initialisation are not thread-safe; hidapi only enumerates here.
std::mutex& HidapiMutex() {
  static std::mutex mutex;
  return mutex;
}

bool InitHidapi() {
  static const bool ok = hid_init() == 0;
  return ok;
}

std::string Utf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    const auto code = static_cast<uint32_t>(*text);
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

fs::path SysfsDevice(const std::string& node) {
  return fs::path("/sys/class/hidraw") / node / "device";
}

std::vector<uint8_t> DescriptorFromSysfs(const std::string& node) {
  std::ifstream file(SysfsDevice(node) / "report_descriptor", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> DescriptorFromIoctl(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<uint8_t> bytes;
  int size = 0;
  hidraw_report_descriptor descriptor{};
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
    descriptor.size = static_cast<uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
      bytes.assign(descriptor.value, descriptor.value + descriptor.size);
    }
  }
  ::close(fd);
  return bytes;
}

ReportLayout LayoutOf(const std::string& path) {
  const auto node = HidrawNodeName(path);
  std::vector<uint8_t> descriptor = node ? DescriptorFromSysfs(*node) : std::vector<uint8_t>{};
  if (descriptor.empty()) descriptor = DescriptorFromIoctl(path);
  return ParseReportDescriptor(descriptor).value_or(ReportLayout{});
}

// The USB interface the HID device hangs off ("1-1.2:1.0"): stable per port and interface.
std::string InstanceOf(const std::string& path) {
  const auto node = HidrawNodeName(path);
  if (!node) return {};
  std::error_code error;
  const fs::path device = fs::canonical(SysfsDevice(*node), error);
  if (error) return *node;
  const std::string parent = device.parent_path().filename().string();
  return parent.find(':') != std::string::npos ? parent : device.filename().string();
}

DeviceInfo InfoOf(const hid_device_info& entry) {
  DeviceInfo info;
  info.vendorId = entry.vendor_id;
  info.productId = entry.product_id;
  info.release = entry.release_number;
  info.path = entry.path ? entry.path : "";
  info.serial = Utf8(entry.serial_number);
  info.manufacturer = Utf8(entry.manufacturer_string);
  info.product = Utf8(entry.product_string);
  info.instance = InstanceOf(info.path);
  const ReportLayout layout = LayoutOf(info.path);
  info.usagePage = entry.usage_page ? entry.usage_page : layout.usagePage;
  info.usage = entry.usage ? entry.usage : layout.usage;
  info.inputReportLength = layout.inputReportLength;
  info.outputReportLength = layout.outputReportLength;
  info.featureReportLength = layout.featureReportLength;
  info.usesReportIds = layout.usesReportIds;
  return info;
}

// Repeats a system call cut short by a signal.
template <typename Call>
auto RetryOnSignal(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Reports move over the hidraw node itself: hidapi 0.13 keeps one error text per device that its
// read and write calls both replace, so a read on one thread and a write on another would race.
class HidrawDevice : public Device {
 public:
  HidrawDevice(int fd, bool usesReportIds, std::shared_ptr<NodeClaim> claim)
      : fd_(fd), usesReportIds_(usesReportIds), claim_(std::move(claim)) {}
  ~HidrawDevice() override { ::close(fd_); }
  HidrawDevice(const HidrawDevice&) = delete;
  HidrawDevice& operator=(const HidrawDevice&) = delete;

  std::size_t Write(std::span<const uint8_t> report) override {
    if (report.empty()) return 0;
    std::lock_guard lock(writeMutex_);
    const ssize_t written =
        RetryOnSignal([&] { return ::write(fd_, report.data(), report.size()); });
    return written < 0 ? 0 : report.size();
  }

  // hidraw hands over reports of devices without report IDs without the ID byte: put back 0.
  ReadResult Read(std::span<uint8_t> buffer, uint32_t timeoutMs) override {
    if (buffer.empty()) return {ReadStatus::Failed, 0};
    std::lock_guard lock(readMutex_);
    if (!WaitReadable(fd_, timeoutMs)) return {ReadStatus::TimedOut, 0};
    const std::size_t skip = usesReportIds_ ? 0 : 1;
    const ssize_t got =
        RetryOnSignal([&] { return ::read(fd_, buffer.data() + skip, buffer.size() - skip); });
    if (got <= 0) return {ReadStatus::Failed, 0};  // the device is gone
    if (skip) buffer[0] = 0;
    return {ReadStatus::Ok, static_cast<std::size_t>(got) + skip};
  }

  bool SetFeature(std::span<const uint8_t> report) override {
    if (report.empty()) return false;
    std::lock_guard lock(writeMutex_);
    std::vector<uint8_t> copy(report.begin(), report.end());  // the ioctl takes a writable buffer
    return RetryOnSignal([&] { return ::ioctl(fd_, HIDIOCSFEATURE(copy.size()), copy.data()); }) >=
           0;
  }

  std::size_t GetFeature(std::span<uint8_t> report) override {
    if (report.empty()) return 0;
    std::lock_guard lock(writeMutex_);
    const int got =
        RetryOnSignal([&] { return ::ioctl(fd_, HIDIOCGFEATURE(report.size()), report.data()); });
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  }

 private:
  int fd_;
  bool usesReportIds_;
  std::shared_ptr<NodeClaim> claim_;
  std::mutex readMutex_;
  std::mutex writeMutex_;
};

int SystemOpen(const char* path, int flags) {
  return ::open(path, flags);
}

// A node that exists but may not be opened is the usual first-time problem: say what fixes it.
std::string OpenFailureText(const std::string& path, int error) {
  const std::string reason = std::strerror(error);
  if (error == EACCES || error == EPERM) {
    return "cannot open " + path + ": " + reason +
           "; the adapter is there but your user may not open it: install the udev rules "
           "70-nvkit.rules (README, \"Letting your user reach the adapter\") and plug the "
           "adapter in again";
  }
  return "cannot open " + path + ": " + reason;
}

}  // namespace

std::optional<std::string> HidrawNodeName(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  if (name.rfind("hidraw", 0) != 0 || name.size() == 6) return std::nullopt;
  if (!std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return name;
}

std::vector<DeviceInfo> EnumerateHidraw() {
  std::lock_guard lock(HidapiMutex());
  if (!InitHidapi()) return {};
  std::vector<DeviceInfo> devices;
  hid_device_info* list = hid_enumerate(0, 0);
  for (const hid_device_info* entry = list; entry; entry = entry->next) {
    devices.push_back(InfoOf(*entry));
  }
  hid_free_enumeration(list);
  return devices;
}

std::unique_ptr<Device> OpenHidraw(const std::string& path, OpenFailure* failure) {
  return OpenHidrawWith(path, SystemOpen, failure);
}

std::unique_ptr<Device> OpenHidrawWith(const std::string& path, NodeOpener openNode,
                                       OpenFailure* failure) {
  if (!HidrawNodeName(path)) return nullptr;
  OpenFailure ignored;
  OpenFailure& why = failure ? *failure : ignored;
  const int fd = openNode(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why.reason = OpenFailureText(path, errno);
    return nullptr;
  }
  auto claim = ClaimNode(fd, why);
  if (!claim) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<HidrawDevice>(fd, LayoutOf(path).usesReportIds, std::move(claim));
}

}  // namespace nvkit::platform::hid
