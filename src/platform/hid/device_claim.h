// A device held for exchange by one process at a time.
//
// A process that opens a device for exchange holds it until its last handle on that device is
// closed; every handle the process opens meanwhile shares the hold (the HID bridge opens separate
// read, write and feature handles). Another process's open fails at once, naming the holder, so
// two programs never interleave their reports on one device.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace nvkit::platform::hid {

// Why an open gave no device.
struct OpenFailure {
  int holderPid = 0;   // another process holds the device (-1: its process id is unknown)
  std::string reason;  // otherwise what went wrong, when known

  bool InUse() const { return holderPid != 0; }
};

// "<device> in use by another program (pid N)", or the reason.
std::string DescribeOpenFailure(const OpenFailure& failure, std::string_view device);

// The hold on a device node; released when the last copy is gone.
class NodeClaim;

// Claims the node `fd` is open on for this process: an exclusive flock on the open file (kept on
// a duplicate of `fd`, so closing other descriptors of the node does not release it, as it would
// a POSIX record lock). Null when another process holds it, with its pid in `failure`.
std::shared_ptr<NodeClaim> ClaimNode(int fd, OpenFailure& failure);

}  // namespace nvkit::platform::hid
