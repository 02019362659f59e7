/*
 * Builds the emulated target, a virtual HID bus with one probe device in front of it, and a client
 * opened on that bus, in that order. Any failed step stops construction and leaves the client
 * null, so Ready() reports it.
 */
#include "sim/probe/harness/probe_on_bus.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/hid/virtual_bus_client.h"
#include "sim/probe/cortexm_probe.h"

namespace nvkit::sim::harness {

namespace {
std::string UniqueSocketPath() {
  // The process ID and a per-process counter give each harness its own socket, across processes
  // and within one.
  static std::atomic<int> counter{0};
  return (std::filesystem::temp_directory_path() /
          fmt::format("nvkit-probe-test-{}-{}.sock", ::getpid(), counter++))
      .string();
}
}  // namespace

ProbeOnBus::ProbeOnBus(ProbeSetup setup)
    : setup_(std::move(setup)), socketPath_(UniqueSocketPath()) {
  target_ = CortexMTarget::Create(setup_.target, error_);
  // Without a target no bus is made, so Counters() and Bus() must not be used then.
  if (!target_) return;
  bus_ = std::make_unique<VirtualHidBus>(socketPath_, setup_.bus);
  bus_->AddDevice(std::make_unique<CortexMProbe>(setup_.probe, target_));
  if (!bus_->Start(&error_)) return;
  Reopen();
}

ProbeOnBus::~ProbeOnBus() {
  // Teardown runs in reverse: the client is dropped first, then the bus is stopped, then the
  // target is halted.
  client_.reset();
  if (bus_) bus_->Stop();
  if (target_) target_->Halt();
}

bool ProbeOnBus::Reopen() {
  // The old client is dropped before the device is opened again. If the open fails the client
  // stays null and Ready() turns false.
  client_.reset();
  auto device = platform::hid::OpenVirtual(socketPath_, setup_.probe.path);
  if (!device) {
    error_ = "cannot open the probe on the bus";
    return false;
  }
  client_ = std::make_unique<AdapterClient>(std::move(device));
  return true;
}

}  // namespace nvkit::sim::harness
