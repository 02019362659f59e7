#include "frame/memory_steps.h"

#include <algorithm>
#include <vector>

#include "frame/driver.h"
#include "link/commands.h"
#include "target/cached_memory.h"
#include "target/port_failure.h"
#include "target/port_operations.h"
#include "target/swd_memory.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kFunction = "SWD_MemorySteps";
constexpr const char* kCombinedRead = "New_MemOpt_ReadMemData";
constexpr const char* kCombinedWrite = "New_MemOpt_WriteMemData";

// One request on the wire: a read of whole words from `address` rounded down, or a write.
struct Request {
  bool write = false;
  uint32_t address = 0;
  uint8_t* data = nullptr;
  uint32_t count = 0;  // a read: the bytes asked for, leading `skip` bytes included
  uint32_t skip = 0;
};

bool WriteFits(const NvprobeMemoryStep& step) {
  return step.address % 4 == 0 && step.count % 4 == 0 && step.count > 0 &&
         step.address % kTransferBoundary + step.count <= kTransferBoundary;
}

// Reads split as the plain path splits them: at each transfer boundary and into combined-read
// chunks.
void AddRead(std::vector<Request>& requests, const NvprobeMemoryStep& step) {
  for (uint32_t done = 0; done < step.count;) {
    const uint32_t address = step.address + done;
    const uint32_t skip = address % 4;
    const uint32_t toBoundary = kTransferBoundary - address % kTransferBoundary;
    const uint32_t chunk = std::min({toBoundary, step.count - done, kCombinedReadChunk - skip});
    requests.push_back({false, address, step.data + done, chunk + skip, skip});
    done += chunk;
  }
}

// The requests of the steps; none when a step is not one this path takes.
std::vector<Request> Plan(const NvprobeMemoryStep* steps, uint32_t count) {
  std::vector<Request> requests;
  for (uint32_t i = 0; i < count; ++i) {
    const NvprobeMemoryStep& step = steps[i];
    if (step.data == nullptr || uint64_t{step.address} + step.count > uint64_t{1} << 32) return {};
    if (step.write == 0) {
      AddRead(requests, step);
    } else if (WriteFits(step)) {
      requests.push_back({true, step.address, step.data, step.count, 0});
    } else {
      return {};
    }
  }
  return requests;
}

// As for plain accesses, a running target needs memory access while running.
bool Offered(Driver& driver) {
  const bool withoutRunAccess =
      (driver.Session().features & kFeatureMemoryWhileRunning) == 0 && TargetRunning(driver);
  return !driver.Fatal() && !withoutRunAccess && driver.Link().MemoryRequestsAhead() &&
         driver.Ports().readMemory == SwdPortOperations().readMemory;
}

bool Send(AdapterLink& link, const Request& request) {
  return request.write ? SendNewMemOptWriteMemData(link, request.address, request.data,
                                                   request.count)
                       : SendNewMemOptReadMemData(link, request.address, request.count);
}

bool Receive(AdapterLink& link, const Request& request) {
  return request.write ? ReadNewMemOptWriteStatus(link)
                       : ReadNewMemOptReadReply(link, request.data, request.count, request.skip);
}

// The requests go out ahead of the replies; the last one only when every reply before it but
// one is in, so that it sees the target as late as it can without leaving the link idle (a poll
// reads the offsets there). The first failure stops both. Returns the failing request, or null.
const Request* Exchange(AdapterLink& link, const std::vector<Request>& requests) {
  const std::size_t last = requests.size() - 1;
  const std::size_t stillOut = last == 0 ? 0 : last - 1;  // replies read after the last request
  for (std::size_t i = 0; i < last; ++i) {
    if (!Send(link, requests[i])) return &requests[i];
  }
  for (std::size_t i = 0; i < stillOut; ++i) {
    if (!Receive(link, requests[i])) return &requests[i];
  }
  if (!Send(link, requests[last])) return &requests[last];
  for (std::size_t i = stillOut; i <= last; ++i) {
    if (!Receive(link, requests[i])) return &requests[i];
  }
  return nullptr;
}

}  // namespace

uint32_t MemorySteps(Driver& driver, NvprobeMemoryStep* steps, uint32_t count) {
  EntryGuard guard(driver);
  if (steps == nullptr || !Offered(driver)) return NVPROBE_STEPS_NOT_OFFERED;
  const std::vector<Request> requests = Plan(steps, count);
  if (requests.empty()) return count == 0 ? NVPROBE_STEPS_DONE : NVPROBE_STEPS_NOT_OFFERED;
  for (const Request& request : requests) {
    // The image must not keep bytes the target may no longer hold.
    if (request.write) driver.Memory().Forget(request.address, request.count);
  }
  AdapterLink& link = driver.Link();
  const Request* failed = nullptr;
  {
    BusyClaim claim(link.Port());
    if (!claim.Claimed()) {
      link.Fail(CommandInfo{0x0006, kCombinedRead, ReplyCheck::kStatusByte}, LinkStep::kBusyClaim,
                "busy flag not released by another exchange");
      failed = requests.data();
    } else {
      failed = Exchange(link, requests);
    }
  }
  if (failed == nullptr) return NVPROBE_STEPS_DONE;
  // As for a plain access: the box, and the end of the session for a failure while the target
  // runs.
  ReportPortFailure(driver, kFunction, failed->write ? kCombinedWrite : kCombinedRead,
                    failed->address);
  if (link.RunningWord() == 1) driver.SetFatal();
  return NVPROBE_STEPS_FAILED;
}

}  // namespace nvkit::nvprobe
