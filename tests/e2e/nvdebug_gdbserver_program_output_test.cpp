// The GDB server's program output on nvsim: gdb-multiarch runs the newlib semihosting fixture and
// shows its lines and exit code; switched off, the call is a plain stop. The RTT port delivers
// channel 0 of a program the server attached to without stopping it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>

#include "gdbserver_process.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

RunResult Gdb(const TempFolder& folder, uint16_t port, const std::vector<std::string>& lines) {
  const std::string script = folder.Path() + "/script.gdb";
  std::ofstream file(script);
  file << "set confirm off\nset pagination off\nset remotetimeout 60\n"
       << fmt::format("target extended-remote 127.0.0.1:{}\n", port);
  for (const std::string& line : lines) file << line << "\n";
  file.close();
  const std::string command = fmt::format("exec timeout 240 gdb-multiarch -nx -batch -x {} {} 2>&1",
                                          script, NVKIT_FIXTURE_HELLO_RDIMON);
  return FinishNvdebug(StartProgram(folder, "sh", {"-c", command}, "gdb"));
}

// A port free a moment ago (the server takes it right after).
uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// What arrives on `fd` until `lines` lines have or a generous bound passes.
std::string ReceiveLines(int fd, std::size_t lines) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n')) < lines &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

TEST(GdbProgramOutput, SemihostingOutputAndExitCodeReachGdb) {
  TempFolder folder;
  SimulatorProcess simulator;
  GdbServerProcess server(folder);
  ASSERT_NE(server.Port(), 0);
  const RunResult gdb = Gdb(folder, server.Port(), {"load", "continue"});
  EXPECT_NE(gdb.out.find("hello from the target\nline 1 of 3\nline 2 of 3\nline 3 of 3\n"),
            std::string::npos)
      << gdb.out;
  EXPECT_NE(gdb.out.find("exited with code 03"), std::string::npos) << gdb.out;
}

TEST(GdbProgramOutput, SwitchedOffTheCallIsAStopAndServerConsoleTakesTheOutput) {
  TempFolder folder;
  SimulatorProcess simulator;
  GdbServerProcess server(folder, {"--semihosting-console", "server"});
  ASSERT_NE(server.Port(), 0);
  const RunResult gdb = Gdb(folder, server.Port(),
                            {"load", "monitor semihosting disable", "continue", "x/1hx $pc",
                             "monitor semihosting enable", "continue"});
  EXPECT_NE(gdb.out.find("Semihosting disabled."), std::string::npos) << gdb.out;
  EXPECT_NE(gdb.out.find("SIGTRAP"), std::string::npos) << gdb.out;
  EXPECT_NE(gdb.out.find(":\t0xbeab"), std::string::npos) << "stopped on BKPT 0xAB\n" << gdb.out;
  EXPECT_NE(gdb.out.find("exited with code 03"), std::string::npos) << gdb.out;
  EXPECT_EQ(gdb.out.find("hello from the target"), std::string::npos) << "not GDB's console";
  const RunResult stopped = server.Stop();
  EXPECT_NE(stopped.out.find("line 3 of 3\n"), std::string::npos) << stopped.out;
}

TEST(GdbProgramOutput, RttPortDeliversChannelZeroOfAnAttachedProgram) {
  TempFolder folder;
  SimulatorProcess simulator({"--load", NVKIT_FIXTURE_RTT_DEMO});
  const uint16_t rttPort = FreePort();
  GdbServerProcess server(folder, {"--connect", "attach", "--elf", NVKIT_FIXTURE_RTT_DEMO,
                                   "--rtt-port", std::to_string(rttPort)});
  ASSERT_NE(server.Port(), 0);
  const int fd = ConnectToPort(rttPort);
  ASSERT_GE(fd, 0);
  // Lines written before the client came were read (a target must not wait) and dropped.
  const std::string received = ReceiveLines(fd, 3);
  close(fd);
  EXPECT_TRUE(std::regex_search(received, std::regex("rtt line [0-9]+\nrtt line [0-9]+\n")))
      << received;
  EXPECT_EQ(received.find("log "), std::string::npos) << "channel 0 only";
}

}  // namespace
}  // namespace nvkit::e2e
