/*
 * Runs the virtual HID bus. A single I/O thread polls an eventfd, a listening sequenced-packet
 * socket and every client connection. It decodes each request and either answers it directly
 * (device lists and opens) or queues report and feature traffic on the device slot the client
 * opened, where that slot's worker carries it out. The device map and the running flag are shared
 * with caller threads under the mutex, while the connection map belongs to the I/O thread until
 * Stop has joined it. Stop wakes the thread, joins it, stops the workers, hangs up the clients and
 * removes the socket file.
 */
#include "sim/vhid/bus_server.h"

#include "sim/vhid/bus_connection.h"
#include "sim/vhid/device_slot.h"
#include "sim/vhid/fault_book.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace nvkit::sim {
namespace {

using platform::hid::SeqPacketSocket;
using platform::hid::vhid::Message;
using platform::hid::vhid::MessageType;

// A field-by-field copy of the descriptor into the platform's device info, used to build the
// device list reply.
platform::hid::DeviceInfo InfoOf(const DeviceDescriptor& descriptor) {
  platform::hid::DeviceInfo info;
  info.vendorId = descriptor.vendorId;
  info.productId = descriptor.productId;
  info.release = descriptor.release;
  info.path = descriptor.path;
  info.serial = descriptor.serial;
  info.manufacturer = descriptor.manufacturer;
  info.product = descriptor.product;
  info.instance = descriptor.instance;
  info.usagePage = descriptor.usagePage;
  info.usage = descriptor.usage;
  info.inputReportLength = descriptor.inputReportLength;
  info.outputReportLength = descriptor.outputReportLength;
  info.featureReportLength = descriptor.featureReportLength;
  info.usesReportIds = descriptor.usesReportIds;
  return info;
}

// An eventfd that wakes the I/O thread's poll.
class WakeSignal {
 public:
  // Non-blocking, so Drain never stalls when no wake-up is pending. A failed eventfd leaves fd_
  // negative, which Start reports as an error.
  WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeSignal() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  int Fd() const { return fd_; }
  // Adds 1 to the counter, which keeps the fd readable until it is drained. The write's result is
  // ignored.
  void Raise() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof(one));
  }
  // One read resets the eventfd counter to zero, however many Raise calls came before it.
  void Drain() const {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof(count));
  }

 private:
  int fd_;
};

// The process at the other end of a client connection; 0 when the system does not say.
pid_t PeerProcess(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return 0;
  return credentials.pid;
}

}  // namespace

class VirtualHidBus::Impl {
 public:
  Impl(std::string socketPath, BusOptions options)
      : socketPath_(std::move(socketPath)), usbTiming_(options.usbTiming) {
    for (const FaultRule& rule : options.faults) faults_.Arm(rule);
  }

  // Destruction stops the bus, so the threads are joined and the socket file removed even without
  // an explicit Stop.
  ~Impl() { Stop(); }

  bool AddDevice(std::unique_ptr<DeviceModel> device) {
    if (!device) return false;
    std::lock_guard lock(mutex_);
    const std::string path = device->Descriptor().path;
    // Paths are the map key and what clients open by, so an empty or duplicate path is refused and
    // the passed model is destroyed.
    if (path.empty() || devices_.contains(path)) return false;
    auto slot = std::make_shared<DeviceSlot>(std::move(device), faults_, usbTiming_);
    // On a running bus the new slot's worker starts at once; otherwise Start starts it.
    if (running_) slot->StartWorker();
    devices_.emplace(path, std::move(slot));
    return true;
  }

  bool RemoveDevice(const std::string& path) {
    std::shared_ptr<DeviceSlot> slot;
    {
      std::lock_guard lock(mutex_);
      const auto found = devices_.find(path);
      if (found == devices_.end()) return false;
      // The slot is taken out under the lock but stopped and hung up outside it, so its shutdown
      // does not hold the mutex that Find and Slots take.
      slot = std::move(found->second);
      devices_.erase(found);
    }
    slot->StopWorker();
    slot->HangupAll();
    return true;
  }

  void AddFault(const FaultRule& rule) { faults_.Arm(rule); }

  void ClearFaults() {
    faults_.Clear();
    for (const auto& slot : Slots()) slot->Unsilence();
  }

  // A second Start just returns true. The worker threads start before running_ is set and the I/O
  // thread is spawned, all under the lock.
  bool Start(std::string* error) {
    std::lock_guard lock(mutex_);
    if (running_) return true;
    if (wake_.Fd() < 0) {
      if (error) *error = "cannot create the bus's wake-up event";
      return false;
    }
    // Listen fills in the error. Nothing has started at this point, so on failure the bus simply
    // stays stopped.
    listener_ = SeqPacketSocket::Listen(socketPath_, error);
    if (!listener_.IsOpen()) return false;
    for (auto& [path, slot] : devices_) slot->StartWorker();
    running_ = true;
    ioThread_ = std::thread([this] { ServeClients(); });
    return true;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      // Only the call that clears running_ does the teardown; later calls return at once. The lock
      // is released before the join because the I/O thread takes it in Running.
      if (!running_) return;
      running_ = false;
    }
    // Raise wakes the poll. The thread drains the signal, sees running_ false and returns.
    wake_.Raise();
    if (ioThread_.joinable()) ioThread_.join();
    for (const auto& slot : Slots()) {
      slot->StopWorker();
      slot->HangupAll();
    }
    // connections_ is cleared only after the join, since until then the I/O thread owns it.
    connections_.clear();
    listener_.Close();
    ::unlink(socketPath_.c_str());
    // Clears any Raise the thread left unread, so a restarted bus does not wake at once.
    wake_.Drain();
  }

  bool Running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

  const std::string& SocketPath() const { return socketPath_; }

  BusCounters Counters(const std::string& path) const {
    const auto slot = Find(path);
    // An unknown path gives zeroed counters rather than an error.
    return slot ? slot->Counters() : BusCounters{};
  }

 private:
  struct Client {
    std::shared_ptr<BusConnection> connection;
    pid_t pid = 0;                       // the client's process, 0 when unknown
    std::shared_ptr<DeviceSlot> device;  // set once the client opened a device
  };

  // Copies the shared pointers under the lock, so callers can work on the slots without holding
  // it.
  std::vector<std::shared_ptr<DeviceSlot>> Slots() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<DeviceSlot>> slots;
    for (const auto& [path, slot] : devices_) slots.push_back(slot);
    return slots;
  }

  std::shared_ptr<DeviceSlot> Find(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(path);
    return found == devices_.end() ? nullptr : found->second;
  }

  // The I/O thread: accepts clients, reads their requests and hands them to the devices.
  void ServeClients() {
    for (;;) {
      // The poll set is rebuilt on each pass: the wake fd at index 0, the listener at 1, and
      // clients from 2 onward. Each client fd appears once.
      std::vector<pollfd> watched{{wake_.Fd(), POLLIN, 0}, {listener_.Fd(), POLLIN, 0}};
      for (const auto& [fd, client] : connections_) watched.push_back({fd, POLLIN, 0});
      // Waits with no time-out. An interrupted poll loops again; any other poll error ends the
      // thread.
      if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
      if (watched[0].revents) {
        wake_.Drain();
        if (!Running()) return;
      }
      if (watched[1].revents & POLLIN) Accept();
      // Clients accepted during this pass are not in watched yet, so they are first polled on the
      // next pass.
      for (std::size_t i = 2; i < watched.size(); ++i) {
        if (watched[i].revents) ServeClient(watched[i].fd);
      }
    }
  }

  void Accept() {
    const int fd = ::accept4(listener_.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The peer's pid is recorded at accept time for HolderOf. The client has no device yet.
    connections_[fd] =
        Client{std::make_shared<BusConnection>(SeqPacketSocket(fd)), PeerProcess(fd), nullptr};
  }

  void ServeClient(int fd) {
    Client& client = connections_.at(fd);
    std::vector<uint8_t> bytes;
    // A closed connection drops the client. Bytes that do not decode are ignored with no reply.
    if (client.connection->Socket().Receive(bytes, 0) == SeqPacketSocket::ReceiveStatus::Closed) {
      Drop(fd);
      return;
    }
    const auto message = platform::hid::vhid::Decode(bytes);
    if (message) Dispatch(client, *message);
  }

  void Drop(int fd) {
    const Client& client = connections_.at(fd);
    // The slot forgets the connection before the map entry, which holds one of its shared
    // pointers, is erased.
    if (client.device) client.device->RemoveClient(client.connection.get());
    connections_.erase(fd);
  }

  void Dispatch(Client& client, const Message& message) {
    switch (message.type) {
      case MessageType::ListDevices: ListDevices(client, message); return;
      case MessageType::OpenControl:
      case MessageType::OpenInput: OpenDevice(client, message); return;
      case MessageType::OutputReport:
      case MessageType::SetFeature:
      case MessageType::GetFeature:
        // Report and feature traffic needs an opened device. Without one, and for any type the bus
        // does not serve, the client gets a failed reply at once.
        if (client.device) {
          client.device->Queue(client.connection, message);
        } else {
          client.connection->Reply(message, false);
        }
        return;
      default: client.connection->Reply(message, false); return;
    }
  }

  void ListDevices(const Client& client, const Message& message) {
    std::vector<platform::hid::DeviceInfo> devices;
    for (const auto& slot : Slots()) devices.push_back(InfoOf(slot->Descriptor()));
    client.connection->Reply(message, true, platform::hid::vhid::EncodeDeviceList(devices));
  }

  // Another process with a connection open on the device, 0 when none: a device serves one
  // process at a time, as the hidraw backend's lock has it, so no two programs interleave.
  pid_t HolderOf(const DeviceSlot& slot, pid_t asking) const {
    // Other connections of the asking process are allowed through. A holder with an unknown pid
    // reports as 0 and so never blocks, and two clients with unknown pids count as one process.
    for (const auto& [fd, other] : connections_) {
      if (other.device.get() == &slot && other.pid != asking) return other.pid;
    }
    return 0;
  }

  void OpenDevice(Client& client, const Message& message) {
    // A client opens at most one device: once client.device is set, a later open looks nothing up
    // and just reports success again. The message body is the device path, and an unknown path
    // fails.
    auto slot = client.device ? nullptr : Find({message.body.begin(), message.body.end()});
    if (slot) {
      if (const pid_t holder = HolderOf(*slot, client.pid); holder != 0) {
        // A refused open carries the holder's pid in its body.
        client.connection->Reply(message, false, platform::hid::vhid::EncodeHolder(holder));
        return;
      }
      slot->AddClient(client.connection, message.type == MessageType::OpenInput);
      client.device = std::move(slot);
    }
    client.connection->Reply(message, client.device != nullptr);
  }

  const std::string socketPath_;
  const bool usbTiming_;
  FaultBook faults_;
  WakeSignal wake_;

  mutable std::mutex mutex_;  // guards devices_ and running_
  std::map<std::string, std::shared_ptr<DeviceSlot>> devices_;
  bool running_ = false;

  SeqPacketSocket listener_;
  std::map<int, Client> connections_;  // owned by the I/O thread while it runs
  std::thread ioThread_;
};

// The public methods below forward one-to-one to Impl.
VirtualHidBus::VirtualHidBus(std::string socketPath, BusOptions options)
    : impl_(std::make_unique<Impl>(std::move(socketPath), std::move(options))) {}
VirtualHidBus::~VirtualHidBus() = default;

bool VirtualHidBus::AddDevice(std::unique_ptr<DeviceModel> device) {
  return impl_->AddDevice(std::move(device));
}
bool VirtualHidBus::RemoveDevice(const std::string& path) { return impl_->RemoveDevice(path); }
void VirtualHidBus::AddFault(const FaultRule& rule) { impl_->AddFault(rule); }
void VirtualHidBus::ClearFaults() { impl_->ClearFaults(); }
bool VirtualHidBus::Start(std::string* error) { return impl_->Start(error); }
void VirtualHidBus::Stop() { impl_->Stop(); }
bool VirtualHidBus::Running() const { return impl_->Running(); }
const std::string& VirtualHidBus::SocketPath() const { return impl_->SocketPath(); }
BusCounters VirtualHidBus::Counters(const std::string& path) const {
  return impl_->Counters(path);
}

}  // namespace nvkit::sim
