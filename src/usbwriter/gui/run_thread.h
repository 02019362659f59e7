// The programming run on a worker thread of its own. The worker reaches the window only through
// the queued signals of QtRunReporter; message boxes and questions go through the message-box
// stand-in, which blocks the worker (never the window) until they are answered.
//
// Contract: Start and the destructor are called on the GUI thread; finished() arrives there
// after the worker is done. The destructor waits for a running worker.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

#include "platform/message_box.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/run/programming_worker.h"

namespace nvkit::usbwriter::gui {

class QtRunReporter final : public QObject, public run::RunReporter {
  Q_OBJECT

 public:
  explicit QtRunReporter(platform::MessageBoxSink& boxes) : boxes_(boxes) {}
  void Progress(int device, int percent) override { emit progressChanged(device, percent); }
  void Status(int device, run::RunStatus status) override {
    emit statusChanged(device, static_cast<int>(status));
  }
  void Log(int device, const std::string& line) override {
    emit logLine(device, QString::fromStdString(line));
  }
  void Message(int device, const std::string& text, const std::string& caption) override;
  bool Ask(int device, const std::string& question, const std::string& caption) override;
  void DeviceStarted(int device) override { emit deviceStarted(device); }
  void DeviceFinished(int device, bool success) override { emit deviceFinished(device, success); }

 signals:
  void progressChanged(int device, int percent);
  void statusChanged(int device, int status);
  void logLine(int device, const QString& line);
  void deviceStarted(int device);
  void deviceFinished(int device, bool success);

 private:
  platform::MessageBoxSink& boxes_;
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

 signals:
  void finished(bool lastResult);

 private:
  void OnWorkerDone();

  QtRunReporter reporter_;
  run::RunParameters parameters_;
  transport::HidTransport devices_;
  std::unique_ptr<rolling::RollingCodeLedger> ledger_;
  run::RunResult result_;
  QThread* worker_ = nullptr;
};

}  // namespace nvkit::usbwriter::gui
