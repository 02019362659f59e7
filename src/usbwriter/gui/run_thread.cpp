/*
 * Bridges the worker thread that runs RunProgramming to the GUI thread. QtRunReporter turns report
 * calls into signals and records each device's last log line and box. For a box it blocks the
 * worker on a condition variable until RunThread::ShowBox, reached by a queued connection, shows
 * the box and passes the result back through Answer. RunThread owns the parameter, device and
 * ledger copies the worker reads, and deletes the QThread once its finished signal arrives.
 */
#include "usbwriter/gui/run_thread.h"

namespace nvkit::usbwriter::gui {

void QtRunReporter::Log(int device, const std::string& line) {
  {
    const std::lock_guard lock(mutex_);
    // Recorded under the lock before the signal is emitted, so ReasonOf can see the line.
    lastLog_[device] = line;
  }
  emit logLine(device, QString::fromStdString(line));
}

void QtRunReporter::Message(int device, const std::string& text, const std::string& caption) {
  {
    const std::lock_guard lock(mutex_);
    lastBox_[device] = text;
  }
  ShowOnGuiThread(text, caption, platform::MB_OK | platform::MB_ICONERROR);
}

bool QtRunReporter::Ask(int, const std::string& question, const std::string& caption) {
  return ShowOnGuiThread(question, caption, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
         platform::IDYES;
}

int QtRunReporter::ShowOnGuiThread(const std::string& text, const std::string& caption,
                                   uint32_t style) {
  // Boxes are modal: several workers take turns.
  const std::lock_guard turn(oneBoxAtATime_);
  std::unique_lock lock(mutex_);
  if (byDefault_) return platform::DefaultAnswer(style);
  waiting_ = true;
  // Preset so that a wait ended by AnswerAllByDefault returns the style's default.
  answer_ = platform::DefaultAnswer(style);
  emit boxRequested(QString::fromStdString(text), QString::fromStdString(caption), style);
  // Waiting releases mutex_, which lets Answer take it. The predicate also covers spurious
  // wakeups.
  answered_.wait(lock, [this] { return !waiting_; });
  return answer_;
}

void QtRunReporter::Answer(int answer) {
  {
    const std::lock_guard lock(mutex_);
    // An answer that arrives when no box is pending is dropped.
    if (!waiting_) return;
    answer_ = answer;
    waiting_ = false;
  }
  answered_.notify_all();
}

void QtRunReporter::AnswerAllByDefault() {
  {
    const std::lock_guard lock(mutex_);
    byDefault_ = true;
    // Releases a waiting worker, which then returns the default preset in ShowOnGuiThread.
    waiting_ = false;
  }
  answered_.notify_all();
}

bool QtRunReporter::WaitingForAnswer() const {
  const std::lock_guard lock(mutex_);
  return waiting_;
}

std::string QtRunReporter::ReasonOf(int device) const {
  const std::lock_guard lock(mutex_);
  if (const auto box = lastBox_.find(device); box != lastBox_.end()) return box->second;
  if (const auto line = lastLog_.find(device); line != lastLog_.end()) return line->second;
  return {};
}

void QtRunReporter::Reset() {
  const std::lock_guard lock(mutex_);
  lastLog_.clear();
  lastBox_.clear();
  // Clears byDefault_, so the next run asks its questions again.
  byDefault_ = false;
}

RunThread::RunThread(platform::MessageBoxSink& boxes, QObject* parent)
    : QObject(parent), boxes_(boxes) {
  connect(&reporter_, &QtRunReporter::boxRequested, this, &RunThread::ShowBox,
          Qt::QueuedConnection);
}

RunThread::~RunThread() {
  if (worker_ == nullptr) return;
  // The order matters. Stopping first keeps new devices from starting, and releasing the waiting
  // box lets the worker go on. Without that release, wait() would block the GUI thread while the
  // worker waits for a ShowBox that can never run.
  stop_ = true;
  reporter_.AnswerAllByDefault();
  worker_->wait();
  delete worker_;
}

void RunThread::Start(run::RunParameters parameters, const transport::HidTransport& devices,
                      std::unique_ptr<rolling::RollingCodeLedger> ledger) {
  parameters_ = std::move(parameters);
  devices_ = devices;
  ledger_ = std::move(ledger);
  stop_ = false;
  reporter_.Reset();
  result_ = {};
  // These point into RunThread's own members, which stay alive until the run is over.
  parameters_.rollingCode = ledger_.get();
  parameters_.stop = &stop_;
  worker_ =
      QThread::create([this] { result_ = run::RunProgramming(parameters_, devices_, reporter_); });
  // The connection is queued, so OnWorkerDone runs on the GUI thread; result_ is written by the
  // worker and read only after that.
  connect(worker_, &QThread::finished, this, &RunThread::OnWorkerDone, Qt::QueuedConnection);
  worker_->start(QThread::HighestPriority);
}

void RunThread::ShowBox(const QString& text, const QString& caption, uint32_t style) {
  // A box requested before the run was torn down is no longer waited for.
  if (!reporter_.WaitingForAnswer()) return;
  reporter_.Answer(boxes_.Show(text.toStdString(), caption.toStdString(), style));
}

void RunThread::OnWorkerDone() {
  // Waiting makes sure the thread has fully returned before it is deleted. The ledger is released
  // only then.
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  ledger_.reset();
  emit finished(result_.lastResult);
}

}  // namespace nvkit::usbwriter::gui
