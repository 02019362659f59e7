/*
 * Builds the main window for GUI tests with its outside dependencies replaced. Prompts answer from
 * queues that tests fill beforehand, message boxes go to a recorder, and files go to a temporary
 * folder removed on destruction. Delay calls made off the GUI thread pass through a gate. Hold
 * closes the gate, so a run's worker stops at its next delay, and WaitUntilHeld tells the test it
 * has. Release opens the gate again and is also called by the destructor before the window goes.
 */
#include "usbwriter/gui/gui_bench.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <chrono>
#include <filesystem>

#include "usbwriter/chips/shipped_defaults.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {

namespace {

// Takes the front of the queue, or `otherwise` when the queue is empty, so a prompt with no queued
// answer gets the cancel value.
template <typename T>
T Next(std::deque<T>& queue, T otherwise) {
  if (!queue.empty()) {
    otherwise = std::move(queue.front());
    queue.pop_front();
  }
  return otherwise;
}

}  // namespace

GuiBench::GuiBench() : folder_(MakeTempFolder("usbwriter-gui")) {}

GuiBench::~GuiBench() {
  // Opening the gate first lets a worker stopped in a delay carry on before its window is
  // destroyed.
  Release();
  window_.reset();
  std::filesystem::remove_all(folder_);
}

usbwriter::gui::WindowOptions GuiBench::Options() {
  usbwriter::gui::WindowOptions options;
  options.boxes = &boxes_;
  options.tempFolder = folder_;
  options.settingsFile = QString::fromStdString(folder_ + "/UsbWriter.ini");
  options.password = usbwriter::chips::kShippedIspPassword;
  // No delay ever sleeps. On the GUI thread it returns at once. On a worker it counts itself as
  // waiting, wakes WaitUntilHeld, and stays only while the gate is held.
  options.delay = [gate = gate_](uint32_t) {
    if (QThread::currentThread() == qApp->thread()) return;
    std::unique_lock lock(gate->mutex);
    ++gate->waiting;
    gate->opened.notify_all();
    gate->opened.wait(lock, [&] { return !gate->held; });
    --gate->waiting;
  };
  options.prompts.chooseChip = [this](QWidget*,
                                      const QString& chosen) -> std::optional<QString> {
    chipOffered = chosen;
    // An empty or missing queued answer stands for a cancelled choice.
    const QString chip = Next(chipAnswers, QString());
    if (chip.isEmpty()) return std::nullopt;
    return chip;
  };
  options.prompts.openFile = [this](QWidget*, const QString&, const QString&, const QString&) {
    return Next(fileAnswers, QString());
  };
  options.prompts.saveFile = options.prompts.openFile;
  options.prompts.chooseDevices = [this](QWidget*, const QStringList& names) {
    offeredDevices = names;
    // -1, also used when nothing is queued, stands for Cancel.
    const int mask = Next(deviceAnswers, -1);
    return mask < 0 ? std::nullopt : std::optional<int>(mask);
  };
  options.prompts.editRollingCode = [this](QWidget*, const QString&, int) { ++rollingCodeEdits; };
  options.prompts.about = [](QWidget*) {};
  return options;
}

usbwriter::gui::CNVU100_ISPDlg& GuiBench::Open(
    const std::function<void(usbwriter::gui::WindowOptions&)>& adjust) {
  usbwriter::gui::WindowOptions options = Options();
  if (adjust) adjust(options);
  window_ = std::make_unique<usbwriter::gui::CNVU100_ISPDlg>(std::move(options));
  window_->show();
  return *window_;
}

void GuiBench::Hold() {
  const std::lock_guard lock(gate_->mutex);
  gate_->held = true;
}

void GuiBench::Release() {
  {
    const std::lock_guard lock(gate_->mutex);
    gate_->held = false;
  }
  gate_->opened.notify_all();
}

bool GuiBench::WaitUntilHeld() {
  std::unique_lock lock(gate_->mutex);
  // Bounded at 60 s, so a worker that never reaches a delay fails the test instead of hanging it.
  return gate_->opened.wait_for(lock, std::chrono::seconds(60),
                                [&] { return gate_->waiting > 0; });
}

void GuiBench::Click(const char* button) {
  auto* widget = Find<QPushButton>(button);
  ASSERT_NE(widget, nullptr) << button;
  QTest::mouseClick(widget, Qt::LeftButton);
}

void GuiBench::Type(const char* field, const QString& text) {
  auto* widget = Find<QLineEdit>(field);
  ASSERT_NE(widget, nullptr) << field;
  widget->clear();
  // keyClicks sends one key event per character, so the field receives the text as it would from a
  // user typing.
  QTest::keyClicks(widget, text);
}

QString GuiBench::Text(const char* label) {
  auto* widget = Find<QLabel>(label);
  // A missing label gives "<no name>" instead of null, so a comparison fails with a readable
  // value.
  return widget == nullptr ? QString("<no %1>").arg(label) : widget->text();
}

std::vector<std::string> GuiBench::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
  return texts;
}

QString GuiBench::WriteImage(const std::string& model, const std::string& format, uint32_t seed) {
  const std::vector<uint8_t> image = ImageFor(model, 0, seed);
  const int type = usbwriter::chips::ChipTypeOf(model);
  const auto& variant =
      usbwriter::chips::VariantRecordOf(usbwriter::chips::ChipTypeRecordOf(type).firstVariant);
  const std::string base = folder_ + "/" + model + "-" + std::to_string(seed);
  // Hex and bin files are written with the file size of the chip type's first variant; any other
  // format gives an .nvf.
  if (format == "hex")
    return QString::fromStdString(WriteHex(base + ".hex", image, variant.fileSize));
  if (format == "bin")
    return QString::fromStdString(WriteBin(base + ".bin", image, variant.fileSize));
  return QString::fromStdString(WriteNvf(base + ".nvf", model, image));
}

void GuiBench::Load(const QString& chip, const QString& path) {
  // Both answers are queued before the click, because the load button asks for the chip and the
  // file through the prompts.
  chipAnswers.push_back(chip);
  fileAnswers.push_back(path);
  Click("loadFileButton");
}

bool GuiBench::StartAndWait() {
  QSignalSpy finished(window_.get(), &usbwriter::gui::CNVU100_ISPDlg::runFinished);
  Click("startButton");
  // Checked right after the click; if no run began, the recorded boxes usually say why.
  if (!window_->RunActive()) {
    ADD_FAILURE() << "no run started; boxes: " << ::testing::PrintToString(BoxTexts());
    return false;
  }
  if (!finished.wait(120000)) {
    ADD_FAILURE() << "the run did not end";
    return false;
  }
  // The first argument of the first runFinished emission tells whether the run succeeded.
  return finished.front().front().toBool();
}

// Formats the product id as four uppercase hex digits; for example, 0x1A2 gives "01A2".
QString ProductIdText(const std::string& model) {
  const int type = usbwriter::chips::ChipTypeOf(model);
  return QString("%1")
      .arg(usbwriter::chips::ChipTypeRecordOf(type).productId, 4, 16, QChar('0'))
      .toUpper();
}

}  // namespace nvkit::test
