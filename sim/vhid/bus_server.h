// The virtual HID bus: a UNIX-domain socket server that lists simulated devices and carries their
// interrupt and feature reports to any number of clients (the platform HID layer's virtual
// backend, selected by NV_VHID_SOCKET).
//
// Contract:
//  - Add devices before or after Start; each device gets its own worker thread on which every
//    DeviceModel method is called (see device_model.h).
//  - Start binds the socket (an existing stale socket file is replaced) and returns false with an
//    error text when it cannot. Stop (also run by the destructor) closes every client, joins
//    every thread and removes the socket file; it is safe to call more than once.
//  - All methods may be called from any thread.
#pragma once

#include "sim/vhid/device_model.h"
#include "sim/vhid/fault_plan.h"

#include <cstdint>
#include <memory>
#include <string>

namespace nvkit::sim {

struct BusOptions {
  // USB full-speed timing: one interrupt report per direction per 1 ms frame and one control
  // transfer (1 ms) per feature report, per device. Off: reports move as fast as the socket.
  bool usbTiming = false;
  // Faults armed from the start; more can be added while running with AddFault.
  FaultPlan faults;
};

// Counts per device since Start, for benches and tests.
struct BusCounters {
  uint64_t outputReports = 0;   // delivered to the device
  uint64_t inputReports = 0;    // delivered to at least the socket of one reader
  uint64_t featureTransfers = 0;
  uint64_t faultsApplied = 0;
  uint32_t connectedClients = 0;  // open connections (each opened device holds two)
};

class VirtualHidBus {
 public:
  explicit VirtualHidBus(std::string socketPath, BusOptions options = {});
  ~VirtualHidBus();
  VirtualHidBus(const VirtualHidBus&) = delete;
  VirtualHidBus& operator=(const VirtualHidBus&) = delete;

  // Adds a device; its descriptor's path must be unique on the bus (false otherwise).
  bool AddDevice(std::unique_ptr<DeviceModel> device);
  // Unplugs a device: its clients see the connection end; false if no such path.
  bool RemoveDevice(const std::string& path);
  // Arms a fault; its report count starts now.
  void AddFault(const FaultRule& rule);
  void ClearFaults();

  bool Start(std::string* error = nullptr);
  void Stop();
  bool Running() const;

  const std::string& SocketPath() const;
  BusCounters Counters(const std::string& path) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nvkit::sim
