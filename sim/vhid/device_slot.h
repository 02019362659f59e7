// One device on the virtual HID bus: its model, its worker thread, its clients and the report
// queues between them, with the USB timing model and fault injection applied on the way.
#pragma once

#include "sim/vhid/bus_connection.h"
#include "sim/vhid/bus_server.h"
#include "sim/vhid/device_model.h"
#include "sim/vhid/fault_book.h"
#include "sim/vhid/frame_clock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nvkit::sim {

class DeviceSlot final : public InputReportSink {
 public:
  DeviceSlot(std::unique_ptr<DeviceModel> model, FaultBook& faults, bool usbTiming);
  ~DeviceSlot() override;
  DeviceSlot(const DeviceSlot&) = delete;
  DeviceSlot& operator=(const DeviceSlot&) = delete;

  const DeviceDescriptor& Descriptor() const { return descriptor_; }
  void StartWorker();
  // Joins the worker; queued requests are dropped unanswered.
  void StopWorker();

  void AddClient(std::shared_ptr<BusConnection> connection, bool receivesInput);
  void RemoveClient(const BusConnection* connection);
  // Hangs up on every client; queued inputs are dropped.
  void HangupAll();
  // An output or feature request from a control client, answered on the worker thread.
  void Queue(std::shared_ptr<BusConnection> from, platform::hid::vhid::Message request);
  // InputReportSink: the model's input reports, delivered on the worker thread.
  void Send(std::span<const uint8_t> report) override;
  // Lets a device silenced by StopAnswering hear and answer again.
  void Unsilence() { silenced_ = false; }
  BusCounters Counters() const;

 private:
  using Clock = FrameClock::Clock;
  struct Request {
    std::shared_ptr<BusConnection> from;
    platform::hid::vhid::Message message;
    Clock::time_point ready;
  };
  struct Input {
    std::vector<uint8_t> report;
    Clock::time_point ready;
    std::vector<uint8_t> answers;  // the start of the output report handled when it was sent
  };
  enum class Verdict : uint8_t { Deliver, Corrupt, Swallow, Refuse, Silent };

  void Run();
  // Waits for the next ready item; false when stopping.
  bool NextItem(std::optional<Request>& request, std::optional<Input>& input);
  Clock::time_point ReadyTime(FrameClock& clock);
  void Process(Request& request);
  void Process(Input& input);
  void AnswerFeatureRead(const Request& request, bool corrupt);
  // What happens to the next report of `kind`: the armed faults and the silenced state decide.
  // `request`: the payload of the output report, or of the one an input report answers.
  Verdict Judge(ReportKind kind, std::span<const uint8_t> request = {});
  Verdict Apply(const FaultRule& fault);
  void SetAnswering(std::span<const uint8_t> request);
  void Disconnect();
  // Sleeps up to `ms` unless stopping; false when stopping.
  bool Pause(uint32_t ms);
  std::vector<std::shared_ptr<BusConnection>> InputClients();

  FaultBook& faults_;
  const bool usbTiming_;
  DeviceDescriptor descriptor_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<Request> requests_;
  std::vector<uint8_t> answering_;  // the start of the output report the model is handling
  std::deque<Input> inputs_;
  FrameClock outputFrames_;
  FrameClock inputFrames_;
  FrameClock controlFrames_;
  std::vector<std::shared_ptr<BusConnection>> controlClients_;
  std::vector<std::shared_ptr<BusConnection>> inputClients_;
  std::thread worker_;

  std::atomic<bool> silenced_{false};
  std::atomic<uint64_t> outputReports_{0};
  std::atomic<uint64_t> inputReports_{0};
  std::atomic<uint64_t> featureTransfers_{0};
  std::atomic<uint64_t> faultsApplied_{0};

  // Last, so it is destroyed first: the model's own threads may still send inputs until then.
  std::unique_ptr<DeviceModel> model_;
};

}  // namespace nvkit::sim
