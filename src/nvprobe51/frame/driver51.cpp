/*
 * Holds the driver's session state and the reporting paths that the session, status and
 * register-window code share. Message boxes go through the IDE's notification function when one
 * was handed over and to a platform box otherwise; output text is sent as a window message to the
 * main window. The register image is only read and written as whole copies under its mutex.
 * CloseAdapter, CommonTail and PostSessionEnd end a session: CommonTail acts only with the fatal
 * flag set, and the session-end message is posted once until Connect clears the flag.
 */
#include "frame/driver51.h"

#include <string>

#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "regwin/register_window.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr std::size_t kOutputBufferSize = 2048;
// The register-window callbacks reach the driver through this pointer; it is atomic because a
// destructor may clear it.
std::atomic<Driver51*> gWindowOwner{nullptr};

}  // namespace

Driver51::Driver51(AdapterPort& port, std::string root, std::string driverPath)
    : link_(port), root_(std::move(root)), driverPath_(std::move(driverPath)) {
  // The link is closed at construction, so the adapter counts as closed until AG_Init item 11
  // opens it.
  link_.Close();
}

Driver51::~Driver51() {
  Driver51* self = this;
  // Clears the owner only when it still names this driver, leaving another driver's registration
  // in place.
  gWindowOwner.compare_exchange_strong(self, nullptr);
  link_.Close();
}

Driver51* Driver51::WindowOwner() {
  return gWindowOwner.load();
}

RegisterImage51 Driver51::Image() const {
  std::lock_guard lock(imageMutex_);
  return image_;
}

void Driver51::SetImage(const RegisterImage51& image) {
  std::lock_guard lock(imageMutex_);
  image_ = image;
}

int Driver51::ShowMessage(std::string_view text, uint32_t style) {
  const std::string textZ(text);
  if (handovers_.notify != nullptr) {
    AgMessageBoxRequest request{handovers_.mainWindow, textZ.c_str(), kDriverName, style,
                                AG_MESSAGE_BOX_MODE};
    return static_cast<int>(handovers_.notify(AG_NOTIFY_MESSAGE_BOX, &request));
  }
  return platform::MessageBox(textZ, kDriverName, style);
}

void Driver51::OutputText(std::string_view text) {
  if (handovers_.mainWindow == nullptr) return;
  // Text longer than 2047 characters is cut: a 3000-character text sends only its first 2047.
  const std::string line(text.substr(0, kOutputBufferSize - 1));
  // While the download flag is set, output goes to the IDE with the download parameter instead of
  // the plain one.
  const uintptr_t wParam = download_ ? AG_WPARAM_OUTPUT_DOWNLOAD : AG_WPARAM_OUTPUT;
  platform::SendMessage(handovers_.mainWindow, handovers_.messageNumber, wParam,
                        reinterpret_cast<intptr_t>(line.c_str()));
}

void Driver51::OutputError(std::string_view text) {
  OutputText("*** Error: " + std::string(text) + "\n");
}

void Driver51::RunIdeCommand(const char* command) {
  if (handovers_.notify != nullptr) {
    handovers_.notify(AG_NOTIFY_RUN_COMMAND, const_cast<char*>(command));
  }
}

void Driver51::PostSessionEnd() {
  // The exchange makes only the first caller post; later calls return until Connect resets the
  // flag.
  if (sessionEndPosted_.exchange(true)) return;
  platform::PostMessage(handovers_.mainWindow, handovers_.messageNumber, AG_WPARAM_SESSION_CLOSED,
                        0);
}

void Driver51::CloseAdapter() {
  std::lock_guard lock(closeMutex_);
  // The attribute maps are freed on every call, even when the adapter was already closed.
  attributes_.FreeAll();
  if (adapterClosed_) return;
  // A failing disconnect sets the fatal flag, but the link is closed and marked closed anyway.
  if (!link_.SendCommand(command51::kDisconnect)) fatal_ = true;
  link_.Close();
  adapterClosed_ = true;
}

void Driver51::CommonTail() {
  if (!fatal_) return;
  // The user learns which exchange ended the session, once.
  const std::string failure = link_.LastFailure();
  // The last exchange failure is printed only before the session end has been posted, so it
  // appears once.
  if (!sessionEndPosted_ && !failure.empty()) OutputError(failure);
  CloseAdapter();
  PostSessionEnd();
}

bool Driver51::QueryStatus(bool& running, uint16_t& pc) {
  // The link fills a copy of the current image; the stored image and the running flag change only
  // when the query succeeds.
  RegisterImage51 image = Image();
  bool nowRunning = false;
  if (!link_.QueryStatus(nowRunning, pc, image)) {
    fatal_ = true;
    return false;
  }
  SetImage(image);
  running_ = nowRunning;
  running = nowRunning;
  return true;
}

bool Driver51::QueryStatus() {
  bool running = false;
  uint16_t pc = 0;
  return QueryStatus(running, pc);
}

bool Driver51::RefreshRegisters() {
  if (registersValid_) return true;
  bool running = false;
  uint16_t pc = 0;
  if (!QueryStatus(running, pc)) return false;
  // A running target leaves the image as the first query left it; when stopped, a second query
  // supplies the PC that is stored with kCodeSpaceTag added, e.g. kCodeSpaceTag + 0x1234 for PC
  // 0x1234.
  if (running) return true;
  if (!QueryStatus(running, pc)) return false;
  RegisterImage51 image = Image();
  image.pc = kCodeSpaceTag + pc;
  SetImage(image);
  currentPc_ = image.pc;
  return true;
}

void Driver51::StorePcForIde() {
  if (handovers_.pcWord != nullptr) *handovers_.pcWord = Image().pc;
}

void Driver51::BuildRegisterWindow() {
  layout_ = ReadRegisterTable(root_ + "/C51/NVPROBE/" + kRegisterTableFile, link_.Info().chipId,
                              link_.ChipTable().customerLine);
  layout_.LinkNames();
  // The owner is set even when no notification function was handed over, so the callbacks still
  // reach this driver.
  gWindowOwner = this;
  if (handovers_.notify == nullptr) return;
  // The description points into layout_'s vectors, so layout_ must stay unchanged while the IDE
  // holds it.
  windowDescription_ = AgRegisterWindow{static_cast<uint32_t>(layout_.groups.size()),
                                        static_cast<uint32_t>(layout_.items.size()),
                                        layout_.groups.data(),
                                        layout_.items.data(),
                                        &RegisterWindowDisplay,
                                        &RegisterWindowChange};
  handovers_.notify(AG_NOTIFY_REGISTER_WINDOW, &windowDescription_);
}

}  // namespace nvkit::nvprobe51
