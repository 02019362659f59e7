// The programming run on a worker thread of its own. The worker reaches the window only through
// the queued signals of QtRunReporter. Its message boxes and questions are shown on the GUI
// thread while the worker waits for the answer; a run being torn down answers them at once (OK,
// No), so quitting while the worker waits on a box cannot deadlock.
//
// Contract: Start, RequestStop and the destructor are called on the GUI thread; finished()
// arrives there after the worker is done. The destructor stops the run after the device in work
// and waits for the worker.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/message_box.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/run/programming_worker.h"

namespace nvkit::usbwriter::gui {

class QtRunReporter final : public QObject, public run::RunReporter {
  Q_OBJECT

 public:
  void Progress(int device, int percent) override { emit progressChanged(device, percent); }
  void Status(int device, run::RunStatus status) override {
    emit statusChanged(device, static_cast<int>(status));
  }
  void Log(int device, const std::string& line) override;
  void Message(int device, const std::string& text, const std::string& caption) override;
  bool Ask(int device, const std::string& question, const std::string& caption) override;
  void DeviceStarted(int device) override { emit deviceStarted(device); }
  void DeviceFinished(int device, bool success) override { emit deviceFinished(device, success); }

  // GUI thread: the answer to the box last requested.
  void Answer(int answer);
  // From now on every box is answered with its default at once, a waiting one included.
  void AnswerAllByDefault();
  bool WaitingForAnswer() const;
  // Why `device` failed: the last box it showed, else its last log line.
  std::string ReasonOf(int device) const;
  void Reset();

 signals:
  void progressChanged(int device, int percent);
  void statusChanged(int device, int status);
  void logLine(int device, const QString& line);
  void deviceStarted(int device);
  void deviceFinished(int device, bool success);
  void boxRequested(const QString& text, const QString& caption, uint32_t style);

 private:
  int ShowOnGuiThread(const std::string& text, const std::string& caption, uint32_t style);

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::mutex oneBoxAtATime_;
  bool waiting_ = false;
  bool byDefault_ = false;
  int answer_ = 0;
  std::map<int, std::string> lastLog_;
  std::map<int, std::string> lastBox_;
};

class RunThread final : public QObject {
  Q_OBJECT

 public:
  explicit RunThread(platform::MessageBoxSink& boxes, QObject* parent = nullptr);
  ~RunThread() override;

  QtRunReporter& Reporter() { return reporter_; }
  bool Running() const { return worker_ != nullptr; }
  // Runs with copies of the parameters and the device table; the ledger (may be null) is kept
  // until the run is over.
  void Start(run::RunParameters parameters, const transport::HidTransport& devices,
             std::unique_ptr<rolling::RollingCodeLedger> ledger);
  // No further device is started; the one in work is finished.
  void RequestStop() { stop_ = true; }
  bool StopRequested() const { return stop_; }
  // The last run's result per device (valid once finished() was sent).
  const run::RunResult& Result() const { return result_; }

 signals:
  void finished(bool lastResult);

 private:
  void OnWorkerDone();
  void ShowBox(const QString& text, const QString& caption, uint32_t style);

  platform::MessageBoxSink& boxes_;
  QtRunReporter reporter_;
  run::RunParameters parameters_;
  transport::HidTransport devices_;
  std::unique_ptr<rolling::RollingCodeLedger> ledger_;
  run::RunResult result_;
  std::atomic<bool> stop_ = false;
  QThread* worker_ = nullptr;
};

}  // namespace nvkit::usbwriter::gui
