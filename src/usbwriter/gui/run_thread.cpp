#include "usbwriter/gui/run_thread.h"

namespace nvkit::usbwriter::gui {

void QtRunReporter::Message(int, const std::string& text, const std::string& caption) {
  boxes_.Show(text, caption, platform::MB_OK);
}

bool QtRunReporter::Ask(int, const std::string& question, const std::string& caption) {
  return boxes_.Show(question, caption, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
         platform::IDYES;
}

RunThread::RunThread(platform::MessageBoxSink& boxes, QObject* parent)
    : QObject(parent), reporter_(boxes) {}

RunThread::~RunThread() {
  if (worker_ == nullptr) return;
  worker_->wait();
  delete worker_;
}

void RunThread::Start(run::RunParameters parameters, const transport::HidTransport& devices,
                      std::unique_ptr<rolling::RollingCodeLedger> ledger) {
  parameters_ = std::move(parameters);
  devices_ = devices;
  ledger_ = std::move(ledger);
  parameters_.rollingCode = ledger_.get();
  worker_ =
      QThread::create([this] { result_ = run::RunProgramming(parameters_, devices_, reporter_); });
  connect(worker_, &QThread::finished, this, &RunThread::OnWorkerDone, Qt::QueuedConnection);
  worker_->start(QThread::HighestPriority);
}

void RunThread::OnWorkerDone() {
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  ledger_.reset();
  emit finished(result_.lastResult);
}

}  // namespace nvkit::usbwriter::gui
