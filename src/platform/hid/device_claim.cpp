#include "platform/hid/device_claim.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace nvkit::platform::hid {

class NodeClaim {
 public:
  explicit NodeClaim(int lockFd) : lockFd_(lockFd) {}
  ~NodeClaim() { ::close(lockFd_); }
  NodeClaim(const NodeClaim&) = delete;
  NodeClaim& operator=(const NodeClaim&) = delete;

 private:
  int lockFd_;
};

namespace {

using NodeKey = std::pair<dev_t, ino_t>;

// The claims this process holds, one per node, shared by all its handles on the node.
struct ClaimTable {
  std::mutex mutex;
  std::map<NodeKey, std::weak_ptr<NodeClaim>> claims;
};

ClaimTable& Claims() {
  static ClaimTable table;
  return table;
}

// The process holding a flock on the node, from /proc/locks ("1: FLOCK  ADVISORY  WRITE 1234
// fe:00:10953378 0 EOF"); -1 when it cannot be told.
int FlockHolder(const struct stat& node) {
  const std::string id =
      fmt::format("{:02x}:{:02x}:{}", major(node.st_dev), minor(node.st_dev), node.st_ino);
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;  // "->" marks a waiter
    if ((fields >> mode >> access >> pid >> where) && where == id && pid > 0) {
      return static_cast<int>(pid);
    }
  }
  return -1;
}

}  // namespace

std::string DescribeOpenFailure(const OpenFailure& failure, std::string_view device) {
  if (failure.holderPid > 0) {
    return fmt::format("{} in use by another program (pid {})", device, failure.holderPid);
  }
  if (failure.InUse()) return fmt::format("{} in use by another program", device);
  return failure.reason;
}

std::shared_ptr<NodeClaim> ClaimNode(int fd, OpenFailure& failure) {
  struct stat node {};
  if (::fstat(fd, &node) != 0) {
    failure.reason = std::strerror(errno);
    return nullptr;
  }
  ClaimTable& table = Claims();
  std::lock_guard lock(table.mutex);
  std::weak_ptr<NodeClaim>& slot = table.claims[{node.st_dev, node.st_ino}];
  if (auto held = slot.lock()) return held;
  const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lockFd < 0) {
    failure.reason = std::strerror(errno);
    return nullptr;
  }
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lockFd);
    if (error == EWOULDBLOCK) {
      failure.holderPid = FlockHolder(node);
    } else {
      failure.reason = std::strerror(error);
    }
    return nullptr;
  }
  auto claim = std::make_shared<NodeClaim>(lockFd);
  slot = claim;
  return claim;
}

}  // namespace nvkit::platform::hid
