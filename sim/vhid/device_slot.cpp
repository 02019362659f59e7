/*
 * Runs one simulated device on its own worker thread: control clients' requests enter through
 * Queue and the model's input reports through Send, each stamped with a ready time, and NextItem
 * hands the worker whichever queue head is ready first. Each item is judged against the shared
 * FaultBook and the silenced flag before it reaches the model or the input clients, and replies go
 * back to the connection that sent the request. mutex_ guards the queues, the client lists,
 * stopping_ and answering_, while the counters and silenced_ are atomics. Nothing queued is
 * processed until StartWorker runs, and StopWorker drops whatever is still queued.
 */
#include "sim/vhid/device_slot.h"

#include <algorithm>

namespace nvkit::sim {
namespace {

using platform::hid::vhid::Message;
using platform::hid::vhid::MessageType;

// Maps a request's message type to the kind fault rules match on; any type other than the two
// feature ones counts as Output.
ReportKind KindOf(MessageType type) {
  switch (type) {
    case MessageType::SetFeature: return ReportKind::SetFeature;
    case MessageType::GetFeature: return ReportKind::GetFeature;
    default: return ReportKind::Output;
  }
}

// As much of a request as a fault rule looks at.
constexpr std::size_t kRequestPrefixLength = 8;

// The report without its report-ID byte, which is what fault prefixes are compared against; an
// empty report gives an empty span instead of an out-of-range subspan.
std::span<const uint8_t> PayloadOf(const std::vector<uint8_t>& report) {
  return report.empty() ? std::span<const uint8_t>{} : std::span<const uint8_t>(report).subspan(1);
}

// Inverts every byte but the report ID.
void Corrupt(std::vector<uint8_t>& report) {
  // Starts at index 1 so the report ID survives; a one-byte report is left unchanged.
  for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<uint8_t>(~report[i]);
}

}  // namespace

// The descriptor is read once here, and the model gets this slot as its input sink before any
// worker exists, so inputs it sends now wait in inputs_ until StartWorker.
DeviceSlot::DeviceSlot(std::unique_ptr<DeviceModel> model, FaultBook& faults, bool usbTiming)
    : faults_(faults), usbTiming_(usbTiming), model_(std::move(model)) {
  descriptor_ = model_->Descriptor();
  model_->Attach(*this);
}

DeviceSlot::~DeviceSlot() {
  StopWorker();
  HangupAll();
}

// A second call while the worker runs does nothing; clearing stopping_ lets a stopped slot start
// again and makes Queue and Send accept items once more.
void DeviceSlot::StartWorker() {
  std::lock_guard lock(mutex_);
  if (worker_.joinable()) return;
  stopping_ = false;
  worker_ = std::thread([this] { Run(); });
}

void DeviceSlot::StopWorker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so NextItem, Queue, Send and Pause all see it; Queue and Send refuse new
    // items from here until StartWorker.
    stopping_ = true;
    requests_.clear();
    inputs_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void DeviceSlot::AddClient(std::shared_ptr<BusConnection> connection, bool receivesInput) {
  std::lock_guard lock(mutex_);
  (receivesInput ? inputClients_ : controlClients_).push_back(std::move(connection));
}

void DeviceSlot::RemoveClient(const BusConnection* connection) {
  std::lock_guard lock(mutex_);
  for (auto* clients : {&controlClients_, &inputClients_}) {
    std::erase_if(*clients, [connection](const auto& client) { return client.get() == connection; });
  }
}

void DeviceSlot::HangupAll() {
  std::vector<std::shared_ptr<BusConnection>> clients;
  {
    std::lock_guard lock(mutex_);
    clients = std::move(controlClients_);
    clients.insert(clients.end(), inputClients_.begin(), inputClients_.end());
    controlClients_.clear();
    inputClients_.clear();
    // Pending inputs go too, since no reader is left for them.
    inputs_.clear();
  }
  // Hangup is called only after the lock is released, so no client call runs while mutex_ is held.
  for (const auto& client : clients) client->Hangup();
}

void DeviceSlot::Queue(std::shared_ptr<BusConnection> from, Message request) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Output reports and feature transfers run on separate frame clocks, so under USB timing a
    // burst of one does not push back the other; set and get feature share controlFrames_.
    FrameClock& frames = request.type == MessageType::OutputReport ? outputFrames_ : controlFrames_;
    requests_.push_back({std::move(from), std::move(request), ReadyTime(frames)});
  }
  wake_.notify_all();
}

void DeviceSlot::Send(std::span<const uint8_t> report) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // answering_ is copied under the same lock, tying this input to the output report the model is
    // handling right now; that is how an input fault aimed at one command finds its reply.
    inputs_.push_back({{report.begin(), report.end()}, ReadyTime(inputFrames_), answering_});
  }
  wake_.notify_all();
}

BusCounters DeviceSlot::Counters() const {
  std::lock_guard lock(mutex_);
  // connectedClients counts both lists, so an opened device with a control and an input connection
  // shows two.
  return {outputReports_.load(), inputReports_.load(), featureTransfers_.load(),
          faultsApplied_.load(), static_cast<uint32_t>(controlClients_.size() + inputClients_.size())};
}

DeviceSlot::Clock::time_point DeviceSlot::ReadyTime(FrameClock& clock) {
  const auto now = Clock::now();
  // Example under USB timing: three output reports queued at the same instant get ready times on
  // three consecutive frame boundaries; with timing off each is ready at once.
  return usbTiming_ ? clock.NextSlot(now) : now;
}

void DeviceSlot::Run() {
  for (;;) {
    std::optional<Request> request;
    std::optional<Input> input;
    if (!NextItem(request, input)) return;
    if (request) Process(*request);
    if (input) Process(*input);
  }
}

bool DeviceSlot::NextItem(std::optional<Request>& request, std::optional<Input>& input) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Checked after every wake, so a stop ends the wait even while items are still pending.
    if (stopping_) return false;
    const bool haveRequest = !requests_.empty();
    const bool haveInput = !inputs_.empty();
    if (!haveRequest && !haveInput) {
      wake_.wait(lock);
      continue;
    }
    // The earlier-ready of the two queue heads goes first.
    const bool takeInput =
        haveInput && (!haveRequest || inputs_.front().ready <= requests_.front().ready);
    // Equal ready times favour the input head.
    const Clock::time_point ready = takeInput ? inputs_.front().ready : requests_.front().ready;
    // A head not yet ready makes the worker sleep until its time, but a new item or a stop wakes
    // it through wake_ and the choice is made again.
    if (ready > Clock::now()) {
      wake_.wait_until(lock, ready);
      continue;
    }
    if (takeInput) {
      input = std::move(inputs_.front());
      inputs_.pop_front();
    } else {
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    return true;
  }
}

void DeviceSlot::Process(Request& request) {
  const Message& message = request.message;
  // For a GetFeature the prefix is matched on the encoded request body after its first byte.
  const Verdict verdict = Judge(KindOf(message.type), PayloadOf(message.body));
  switch (verdict) {
    // Silent sends no reply at all, so a waiting host call times out.
    case Verdict::Silent: return;
    case Verdict::Refuse: request.from->Reply(message, false); return;
    case Verdict::Swallow:
      // Lost on the wire: a write looks done, a read never gets its answer.
      if (message.type != MessageType::GetFeature) request.from->Reply(message, true);
      return;
    case Verdict::Deliver:
    case Verdict::Corrupt: break;
  }
  const bool corrupt = verdict == Verdict::Corrupt;
  if (message.type == MessageType::GetFeature) {
    AnswerFeatureRead(request, corrupt);
    return;
  }
  std::vector<uint8_t> report = message.body;
  if (corrupt) Corrupt(report);
  bool accepted = true;
  if (message.type == MessageType::OutputReport) {
    const std::span<const uint8_t> payload = PayloadOf(message.body);
    // Only the first kRequestPrefixLength payload bytes are recorded for the inputs this report
    // causes, so a rule prefix longer than that matches no input report.
    SetAnswering(payload.first(std::min(payload.size(), kRequestPrefixLength)));
    model_->OnOutputReport(report);
    // Cleared afterwards so inputs the model sends later are not tied to this report.
    SetAnswering({});
    ++outputReports_;
  } else {
    accepted = model_->OnSetFeature(report);
    ++featureTransfers_;
  }
  request.from->Reply(message, accepted);
}

void DeviceSlot::AnswerFeatureRead(const Request& request, bool corrupt) {
  // Counted before the outcome, so refused and undecodable reads count as transfers too.
  ++featureTransfers_;
  const auto wanted = platform::hid::vhid::DecodeFeatureRequest(request.message.body);
  // A body that does not decode and a model refusal both end in a failed reply.
  auto answer = wanted ? model_->OnGetFeature(wanted->reportId) : std::nullopt;
  if (!answer) {
    request.from->Reply(request.message, false);
    return;
  }
  if (corrupt) Corrupt(*answer);
  request.from->Reply(request.message, true, std::move(*answer));
}

void DeviceSlot::Process(Input& input) {
  // Input faults match on the answers snapshot taken in Send, not on the input report itself.
  const Verdict verdict = Judge(ReportKind::Input, input.answers);
  // Swallow, Refuse and Silent all lose the input without telling anyone.
  if (verdict != Verdict::Deliver && verdict != Verdict::Corrupt) return;
  if (verdict == Verdict::Corrupt) Corrupt(input.report);
  const Message message{MessageType::InputReport, 0, true, std::move(input.report)};
  bool delivered = false;
  // Works on a copy of the list taken under the lock, so clients added or removed meanwhile do not
  // disturb the loop; the report counts once if any client accepted it.
  for (const auto& client : InputClients()) delivered = client->Send(message) || delivered;
  if (delivered) ++inputReports_;
}

void DeviceSlot::SetAnswering(std::span<const uint8_t> request) {
  std::lock_guard lock(mutex_);
  answering_.assign(request.begin(), request.end());
}

DeviceSlot::Verdict DeviceSlot::Judge(ReportKind kind, std::span<const uint8_t> request) {
  // A silenced device hears nothing; the host's writes still go out.
  const Verdict silent = kind == ReportKind::Output ? Verdict::Swallow : Verdict::Silent;
  // While silenced nothing is counted against faults, so rules armed meanwhile only start counting
  // after Unsilence.
  if (silenced_) return silent;
  const auto fault = faults_.Take(descriptor_.path, kind, request);
  if (!fault) return Verdict::Deliver;
  // Counted whenever a rule fires, including a Delay that still ends in delivery.
  ++faultsApplied_;
  const Verdict verdict = Apply(*fault);
  return verdict == Verdict::Silent ? silent : verdict;
}

DeviceSlot::Verdict DeviceSlot::Apply(const FaultRule& fault) {
  switch (fault.action) {
    case FaultAction::Drop: return Verdict::Swallow;
    // A stop during the delay turns it into Silent, so nothing reaches the model once StopWorker
    // has begun.
    case FaultAction::Delay: return Pause(fault.delayMs) ? Verdict::Deliver : Verdict::Silent;
    case FaultAction::Corrupt: return Verdict::Corrupt;
    case FaultAction::Refuse: return Verdict::Refuse;
    // The flag stays set until Unsilence; this report is lost just like the ones after it.
    case FaultAction::StopAnswering: silenced_ = true; return Verdict::Silent;
    case FaultAction::Disconnect: Disconnect(); return Verdict::Silent;
  }
  return Verdict::Deliver;
}

// Runs on the worker thread: clients are hung up and pending inputs dropped before the model
// returns to power-on state, while the worker keeps running and the device stays on the bus.
void DeviceSlot::Disconnect() {
  HangupAll();
  model_->Reset();
}

bool DeviceSlot::Pause(uint32_t ms) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns true only if stopping_ became true, hence the negation; a
  // spurious wake does not cut the delay short.
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

std::vector<std::shared_ptr<BusConnection>> DeviceSlot::InputClients() {
  std::lock_guard lock(mutex_);
  return inputClients_;
}

}  // namespace nvkit::sim
