#include "dialogs/common/application_guard.h"

#include <QApplication>

#include "dialogs/common/dialog_library.h"

namespace nvkit::dialogs {
namespace {

// QApplication keeps references to these for its whole life.
int applicationArgc = 1;
char applicationName[] = "nvkit";
char* applicationArgv[] = {applicationName, nullptr};

}  // namespace

ApplicationGuard::ApplicationGuard() {
  if (QCoreApplication::instance() != nullptr) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      error_ = "the host runs a Qt application without widgets";
    }
    return;
  }
  // Qt ends the process when its platform cannot start; refuse before that happens.
  error_ = DisplayUnavailableReason();
  if (!error_.empty()) return;
  owned_ = std::make_unique<QApplication>(applicationArgc, applicationArgv);
}

ApplicationGuard::~ApplicationGuard() = default;

}  // namespace nvkit::dialogs
