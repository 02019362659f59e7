// The UsbWriter program in a terminal: help and version without a display, and --screenshot
// ending with the reason, never hanging, when what it is to show cannot be shown.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "usbwriter/gui/gui_bench.h"

namespace nvkit::test {
namespace {

// An exit code of -1 stands for a process that did not end normally or did not end in time.
struct Ended {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs UsbWriter with no display at all (no X, no Wayland, no platform chosen).
Ended RunUsbWriter(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With these variables removed, there is no display for the program to pick.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  process.setProcessEnvironment(environment);
  process.start(USBWRITER_GUI, arguments);
  // After 60 seconds the process is killed and waited for again, so no process is left behind; the
  // test fails and the default Ended is returned.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "UsbWriter did not end: " << arguments.join(' ').toStdString();
    return {};
  }
  // A crash is reported as exit code -1 rather than whatever code QProcess holds.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// Both options must exit with 0 and print to standard output, without any platform.
TEST(Program, HelpAndVersionNeedNoDisplay) {
  const Ended help = RunUsbWriter({"--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
  EXPECT_TRUE(help.out.contains("--screenshot")) << help.out.toStdString();
  const Ended version = RunUsbWriter({"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
  EXPECT_TRUE(version.out.startsWith("UsbWriter ")) << version.out.toStdString();
}

struct RefusalCase {
  const char* name;
  QStringList arguments;  // "IMAGE" stands for an NVU101 image, "SHOTS" for the folder
  QString reason;
};

class ScreenshotRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The placeholders are replaced with the written image and a temporary folder; with the offscreen
// platform, each refusal must give a non-zero exit and its reason on standard error.
TEST_P(ScreenshotRefusal, EndsWithTheReasonAndAFailure) {
  GuiBench bench;
  const QString image = bench.WriteImage("NVU101", "nvf");
  QTemporaryDir shots;
  QStringList arguments = GetParam().arguments;
  arguments.replaceInStrings("IMAGE", image);
  arguments.replaceInStrings("SHOTS", shots.path());
  // The offscreen platform lets the program get as far as its own checks without a display.
  const Ended ended = RunUsbWriter(QStringList{"-platform", "offscreen"} + arguments);
  EXPECT_NE(ended.exitCode, 0) << ended.out.toStdString();
  EXPECT_TRUE(ended.err.contains(GetParam().reason)) << ended.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotRefusal,
    ::testing::Values(
        RefusalCase{"FileOfAnotherChip",
                    {"--screenshot", "SHOTS", "--chip", "NVU121", "--file", "IMAGE"},
                    "Not a valid NVF file!!"},
        RefusalCase{"MissingFile",
                    {"--screenshot", "SHOTS", "--chip", "NVU101", "--file", "SHOTS/none.nvf"},
                    "none.nvf: no such file"},
        RefusalCase{"NearChipName",
                    {"--screenshot", "SHOTS", "--chip", "nvm31x", "--file", "IMAGE"},
                    "did you mean NVM31x?"},
        RefusalCase{"UnknownChipListsTheNames",
                    {"--screenshot", "SHOTS", "--chip", "Z80", "--file", "IMAGE"},
                    "Chip names: NVU101, "}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace nvkit::test
