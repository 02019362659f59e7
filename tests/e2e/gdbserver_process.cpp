/*
 * Runs the debugger's gdbserver subcommand as a child process and ends it again. The constructor
 * builds the argument list with port 0, starts the child, waits until its output file shows the
 * listening line, then reads the port from that text. Stop sends SIGTERM, polls every 20 ms until
 * the child ends or 30 seconds pass, then sends SIGKILL and collects how the run ended. The
 * destructor calls Stop, and the stopped_ flag turns a second Stop into an empty result.
 * ConnectToPort opens a loopback TCP connection to the reported port.
 */
#include "gdbserver_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

namespace nvkit::e2e {
namespace {

constexpr const char* kListening = "Listening for GDB on 127.0.0.1:";
constexpr auto kStopTimeout = std::chrono::seconds(30);

}  // namespace

GdbServerProcess::GdbServerProcess(const TempFolder& folder,
                                   std::vector<std::string> extraArguments) {
  // The server is given port 0, so the real port is only known from the line it prints.
  std::vector<std::string> arguments{"--project", folder.Path() + "/project.ini", "gdbserver",
                                     "--port", "0"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  run_ = StartNvdebug(folder, arguments, "-gdbserver");
  if (!WaitForText(run_.outPath, kListening)) {
    ADD_FAILURE() << "the server did not start listening: " << ReadFile(run_.outPath)
                  << ReadFile(run_.errPath);
    return;
  }
  std::smatch match;
  const std::string out = ReadFile(run_.outPath);
  // The trailing newline in the pattern means only a complete port number is taken; with no match
  // port_ stays 0.
  if (std::regex_search(out, match, std::regex("127\\.0\\.0\\.1:([0-9]+)\n"))) {
    port_ = static_cast<uint16_t>(std::stoi(match[1].str()));
  }
}

GdbServerProcess::~GdbServerProcess() {
  Stop();
}

RunResult GdbServerProcess::Stop() {
  if (stopped_ || run_.pid <= 0) return {};
  stopped_ = true;
  kill(run_.pid, SIGTERM);
  // A server that does not end on SIGTERM has failed; it must not hang the suite.
  const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  while (StillRunning(run_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (StillRunning(run_)) {
    ADD_FAILURE() << "the server did not end on SIGTERM";
    kill(run_.pid, SIGKILL);
  }
  return FinishNvdebug(run_);
}

int ConnectToPort(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace nvkit::e2e
