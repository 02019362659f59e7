/*
 * Builds the simulated stack in order: a shared 8051 target, a bus on a socket path unique to this
 * harness, the probe model on that bus, then the started bus and a client opened through the
 * platform HID layer. Teardown runs the other way: the client goes first, then the bus stops, then
 * the target is halted. When Start or the open fails, there is no client, so Ready is false and
 * Error holds the reason.
 */
#include "sim/probe51/harness/probe51_on_bus.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/hid/virtual_bus_client.h"
#include "sim/probe51/mcs51_probe.h"

namespace nvkit::sim::harness {

namespace {
std::string UniqueSocketPath() {
  // The process ID and this counter together keep paths apart across parallel test processes and
  // across several harnesses in one process.
  static std::atomic<int> counter{0};
  return (std::filesystem::temp_directory_path() /
          fmt::format("nvkit-probe51-test-{}-{}.sock", ::getpid(), counter++))
      .string();
}
}  // namespace

Probe51OnBus::Probe51OnBus(Probe51Setup setup)
    : setup_(std::move(setup)), socketPath_(UniqueSocketPath()) {
  target_ = std::make_shared<mcs51::Mcs51Target>(setup_.target);
  bus_ = std::make_unique<VirtualHidBus>(socketPath_, setup_.bus);
  bus_->AddDevice(std::make_unique<Mcs51Probe>(setup_.probe, target_));
  if (!bus_->Start(&error_)) return;
  Reopen();
}

Probe51OnBus::~Probe51OnBus() {
  client_.reset();
  if (bus_) bus_->Stop();
  if (target_) target_->Halt();
}

bool Probe51OnBus::Reopen() {
  client_.reset();
  auto device = platform::hid::OpenVirtual(socketPath_, setup_.probe.path);
  if (!device) {
    error_ = "cannot open the 8051 probe on the bus";
    return false;
  }
  client_ = std::make_unique<Adapter51Client>(std::move(device));
  return true;
}

}  // namespace nvkit::sim::harness
