// Test bench: simulated ISP chips on a private virtual HID bus, with the tool's transport and
// ISP_Command pointed at them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hid/test_bus.h"
#include "sim/isp/isp_chip.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/protocol/isp_command.h"
#include "usbwriter/transport/hid_transport.h"

namespace nvkit::test {

// One chip name per chip type, in type order.
std::vector<std::string> OneModelPerChipType();

class IspOnBus {
 public:
  explicit IspOnBus(sim::BusOptions options = {}) : bus_(std::move(options)) {}

  // Adds a chip of `model` (path isp-N, serial ISP00000N) with the tweaks of `adjust`.
  template <typename Adjust>
  sim::IspChip& AddChip(const std::string& model, Adjust adjust) {
    sim::IspChipConfig config = *sim::IspChipConfigFor(model);
    config.path = "isp-" + std::to_string(chips_.size());
    config.serial = "ISP00000" + std::to_string(chips_.size() + 1);
    adjust(config);
    auto chip = std::make_unique<sim::IspChip>(config);
    sim::IspChip* added = chip.get();
    bus_.Bus().AddDevice(std::move(chip));
    chips_.push_back(added);
    return *added;
  }
  sim::IspChip& AddChip(const std::string& model) {
    return AddChip(model, [](sim::IspChipConfig&) {});
  }

  // Searches with the chip type's report length and product identifier; true when found.
  bool Open(int chipType);
  // Open, select device 0, send the boot-mode request and on the second-generation type
  // EnterISPMode: ready for commands.
  bool OpenInBootMode(int chipType);

  TestBus& Bus() { return bus_; }
  sim::IspChip& Chip(std::size_t index) { return *chips_.at(index); }
  usbwriter::transport::HidTransport& Transport() { return transport_; }
  usbwriter::protocol::ISP_Command& Isp() { return isp_; }
  std::vector<std::string>& Log() { return log_; }
  usbwriter::protocol::AddLog LogSink() {
    return [this](const std::string& line) { log_.push_back(line); };
  }

 private:
  TestBus bus_;
  std::vector<sim::IspChip*> chips_;
  usbwriter::transport::HidTransport transport_;
  usbwriter::protocol::ISP_Command isp_{transport_};
  std::vector<std::string> log_;
};

}  // namespace nvkit::test
