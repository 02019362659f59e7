// nvdebug gdbserver: connect and serve GDB's remote protocol on 127.0.0.1, one client at a time,
// until Ctrl-C or SIGTERM. The target is reached through the driver like every other command;
// flash is programmed by the driver's flash download. After the adapter is lost the server
// connects again when the next GDB connects.
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "commands/flash_options_text.h"
#include "commands/host_command.h"
#include "commands/rtt_arguments.h"
#include "commands/rtt_port.h"
#include "commands/semihosting_root.h"
#include "gdbserver/flash_regions.h"
#include "gdbserver/gdb_server.h"

namespace nvkit::host {
namespace {

struct GdbServerArguments {
  uint16_t port = 3333;
  std::string elf;
  std::string semihostingConsole = "gdb";
  std::string semihostingRoot;
  std::optional<uint16_t> rttPort;
  std::string connect;  // empty: the global --connect
  RttArguments rtt;
};

// SIGINT and SIGTERM arrive as a readable descriptor, so the server ends between packets with
// the target halted and the session ended properly.
class QuitSignals {
 public:
  QuitSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~QuitSignals() {
    // Taken now, a pending signal would end the process once unblocked.
    signalfd_siginfo taken{};
    while (fd_ >= 0 && read(fd_, &taken, sizeof(taken)) == sizeof(taken)) {
    }
    if (fd_ >= 0) close(fd_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  int Fd() const { return fd_; }

 private:
  sigset_t set_{};
  sigset_t previous_{};
  int fd_ = -1;
};

bool Readable(int fdA, int fdB, int& which) {
  pollfd ready[2] = {{fdA, POLLIN, 0}, {fdB, POLLIN, 0}};
  while (poll(ready, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  which = ready[0].revents != 0 ? fdA : fdB;
  return true;
}

gdb::ServerSettings SettingsOf(IdeSession& session, const HostOptions& run,
                               const GdbServerArguments& arguments) {
  gdb::ServerSettings settings;
  std::vector<std::string> problems;
  settings.flash = gdb::FlashRegionsOf(DriverPathOf(run), run.options.value_or(""), problems);
  for (const std::string& problem : problems) fmt::print(stderr, "nvdebug: {}\n", problem);
  // GDB reads the program from its own file system: the path must not depend on a folder.
  if (!arguments.elf.empty()) settings.programPath = std::filesystem::absolute(arguments.elf);
  NvprobeDebugUnits units{};
  if (session.DebugUnits(units)) {
    settings.breakComparators = units.breakpointComparators;
    settings.watchComparators = units.watchpointComparators;
  }
  return settings;
}

// How one connection to the adapter ended.
struct Connection {
  bool adapterLost = false;
  bool announced = false;  // "Listening" was said
};

int Serve(IdeSession& session, const HostOptions& run, const GdbServerArguments& arguments,
          gdb::TcpListener& listener, const QuitSignals& quit, Connection& connection) {
  if (session.Family() != AG_FAMILY_CORTEX_M) {
    fmt::print(stderr, "nvdebug: gdbserver serves Cortex-M targets only\n");
    return 1;
  }
  if (NvprobeDebugUnits units{}; !session.DebugUnits(units)) {
    fmt::print(stderr, "nvdebug: not listening: the target's debug units could not be read\n");
    return 1;
  }
  gdb::ServerSettings settings = SettingsOf(session, run, arguments);
  std::optional<semihosting::ConfinedDirectory> files;
  if (!OpenSemihostingRoot(arguments.semihostingRoot, files)) return 1;
  if (files) settings.semihostingFiles = &*files;
  if (arguments.semihostingConsole == "server") {
    settings.semihostingConsole = gdb::SemihostingConsole::kServer;
  }
  gdb::GdbServer server(session, std::move(settings));
  if (!server.CanRun()) {
    fmt::print(stderr, "nvdebug: gdbserver: cannot create an event descriptor: {}\n",
               std::strerror(errno));
    return 1;
  }
  gdb::TcpListener rttListener;
  std::optional<RttPort> rttPort;
  if (arguments.rttPort) {
    std::string error;
    const auto rtt = PollerSettingsOf(arguments.rtt, arguments.elf);
    if (!rtt) return CommandFailed(arguments.elf + " has no symbol _SEGGER_RTT: no RTT to serve");
    if (!rttListener.Open(*arguments.rttPort, error)) return CommandFailed(error);
    rttPort.emplace(session, rttListener, *rtt);
  }
  if (!connection.announced) {
    fmt::print("Listening for GDB on 127.0.0.1:{}\n", listener.Port());
    if (rttPort) fmt::print("RTT channel 0 on 127.0.0.1:{}\n", rttListener.Port());
    std::fflush(stdout);
    connection.announced = true;
  }
  for (;;) {
    int ready = -1;
    if (!Readable(listener.Fd(), quit.Fd(), ready) || ready == quit.Fd()) break;
    const int fd = listener.Accept();
    if (fd < 0) continue;
    fmt::print("GDB connected\n");
    std::fflush(stdout);
    gdb::RspConnection client(fd, gdb::kPacketSize);
    const gdb::GdbServer::End end = server.Serve(client, listener, quit.Fd());
    fmt::print("GDB disconnected\n");
    std::fflush(stdout);
    if (end == gdb::GdbServer::End::kAdapterLost) {
      fmt::print(stderr, "nvdebug: gdbserver: the adapter was lost: {}\n", server.LostReason());
      connection.adapterLost = true;
      return 1;
    }
    if (end == gdb::GdbServer::End::kQuit) break;
  }
  server.HaltDetachedRun();
  return 0;
}

int RunGdbServer(const HostOptions& options, const GdbServerArguments& arguments) {
  QuitSignals quit;
  gdb::TcpListener listener;
  std::string error;
  if (quit.Fd() < 0 || !listener.Open(arguments.port, error)) {
    fmt::print(stderr, "nvdebug: {}\n", error.empty() ? "cannot watch for signals" : error);
    return 1;
  }
  Connection connection;
  for (;;) {
    connection.adapterLost = false;
    // GDB's load erases the sectors it writes; the choice holds for this run only.
    const int status = RunWithRunOptions(
        options,
        [](const std::string&, const std::string& base) {
          return std::optional<std::string>(FlashRunOptions(base, FlashChoices{"sectors"}));
        },
        [&](IdeSession& session, const HostOptions& run) {
          return Serve(session, run, arguments, listener, quit, connection);
        });
    if (!connection.adapterLost) return status;
    // The adapter may be back by the time someone wants it; a failed connect then ends the
    // server with its reason.
    fmt::print(stderr, "nvdebug: gdbserver: connecting again when the next GDB connects\n");
    int ready = -1;
    if (!Readable(listener.Fd(), quit.Fd(), ready) || ready == quit.Fd()) return 1;
  }
}

}  // namespace

void AddGdbServerCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "gdbserver",
      "Connect and serve GDB's remote protocol on 127.0.0.1 until Ctrl-C, one GDB at a time: "
      "gdb-multiarch -ex 'target extended-remote :3333' app.elf. GDB's load programs flash "
      "through the driver's flash download");
  auto arguments = std::make_shared<GdbServerArguments>();
  command->add_option("--port", arguments->port, "TCP port; 0 picks a free one [3333]");
  command->add_option("--elf", arguments->elf, "program GDB is offered when started without one")
      ->check(CLI::ExistingFile);
  command
      ->add_option("--semihosting-console", arguments->semihostingConsole,
                   "where the program's semihosting output goes: gdb (GDB's console) or server "
                   "(this program's standard output) [gdb]")
      ->check(CLI::IsMember({"gdb", "server"}));
  command
      ->add_option("--semihosting-root", arguments->semihostingRoot,
                   "let the program reach host files below DIR (and only there) [off]")
      ->check(CLI::ExistingDirectory);
  command
      ->add_option("--connect", arguments->connect,
                   "normal or attach: as the global --connect, for the server's session")
      ->check(CLI::IsMember({"normal", "attach"}));
  command->add_option("--rtt-port", arguments->rttPort,
                      "serve RTT channel 0 on this TCP port of 127.0.0.1 (0: a free one)");
  AddRttLocationOptions(*command, arguments->rtt);
  command->callback([&options, arguments] {
    HostOptions run = options;
    if (!arguments->connect.empty()) run.connect = arguments->connect;
    throw CLI::RuntimeError(RunGdbServer(run, *arguments));
  });
}

}  // namespace nvkit::host
