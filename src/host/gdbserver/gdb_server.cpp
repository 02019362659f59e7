#include "gdbserver/gdb_server.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "gdbserver/error_replies.h"
#include "gdbserver/monitor_commands.h"
#include "gdbserver/rsp_framing.h"
#include "gdbserver/rsp_request.h"

namespace nvkit::host::gdb {
namespace {

// How often the loop looks at the session while nothing arrives.
constexpr int kTickMs = 1000;

constexpr std::string_view kNoAck = "QStartNoAckMode";

// GDB's own number for "resource lost": the program ended because the adapter went away.
constexpr int kGdbSignalLost = 0x1d;
// A turned-away client speaks first; its first packet is answered within this time or never.
constexpr int kTurnAwayWaitMs = 1000;
constexpr const char* kAnotherClient = "E.another GDB is connected";
// A register the debug unit always answers: reading it tells a lost adapter from a refused
// access.
constexpr uint32_t kDhcsrAddress = 0xE000EDF0;

// Packets after which flash holds what it held: reads, queries (not monitor commands), steps
// and breakpoints. Everything else (a run, a write, a download, a monitor command, a reset)
// may change it.
bool KeepsFlash(std::string_view packet) {
  if (packet.empty()) return true;
  if (packet.starts_with("qRcmd,")) return false;
  if (packet.starts_with("vCont")) return packet == "vCont?" || packet.starts_with("vCont;s");
  return std::string_view("gpm?qHTZzsS").find(packet.front()) != std::string_view::npos;
}

bool IsAccessPacket(std::string_view packet) {
  return !packet.empty() &&
         std::string_view("gGpPmMX").find(packet.front()) != std::string_view::npos;
}

void Log(std::string_view text) {
  fmt::print(stderr, "nvdebug: gdbserver: {}\n", text);
}

}  // namespace

GdbServer::GdbServer(IdeSession& session, ServerSettings settings)
    : session_(session),
      settings_(std::move(settings)),
      access_(session, kPacketSize / 2, settings_.flash),
      points_(session, settings_.breakComparators, settings_.watchComparators),
      flash_(session, settings_.flash),
      run_(session),
      semihosting_(session, settings_.semihostingConsole, settings_.semihostingFiles) {
  // The driver leaves some lines (the flash phases' results) without their end; the server's
  // log is one line each.
  session_.SetOutputSink([this](std::string_view line) {
    KeepDriverLine(line);
    if (quietDriver_) return;
    fmt::print("{}{}", line, line.ends_with('\n') ? "" : "\n");
    std::fflush(stdout);
  });
}

GdbServer::~GdbServer() {
  // No run may be printing through the sink while it is replaced.
  run_.RequestStop();
  run_.Join();
  session_.DivertMessageBoxes(nullptr);
  session_.SetOutputSink([](std::string_view line) {
    fmt::print("{}", line);
    std::fflush(stdout);
  });
}

int GdbServer::KeptBoxes::Show(std::string_view text, std::string_view, uint32_t style) {
  server_.KeepDriverLine(text);
  return platform::DefaultAnswer(style);
}

// Driver lines arrive on the run's thread too. Of a text of several lines the last says most.
void GdbServer::KeepDriverLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (const std::size_t end = line.rfind('\n'); end != std::string_view::npos) {
    line.remove_prefix(end + 1);
  }
  if (line.empty()) return;
  std::lock_guard lock(lineMutex_);
  lastDriverLine_ = line;
}

// The driver ends its session after a failure it cannot recover from; a failed access that the
// debug unit does not answer either means the adapter is gone.
bool GdbServer::AdapterLost() {
  if (!lostReason_.empty()) return true;
  if (session_.SessionClosedMessages() == 0) return false;
  std::lock_guard lock(lineMutex_);
  lostReason_ = lastDriverLine_.empty() ? "the driver closed the connection" : lastDriverLine_;
  return true;
}

void GdbServer::CheckAdapterAfter(const Reply& reply) {
  if (reply.text != kTargetAccess || AdapterLost()) return;
  uint8_t word[4]{};
  AgMemRange range{kDhcsrAddress, 0, 0, nullptr};
  if (session_.AccessMemory(AG_MEM_READ, word, sizeof(word), range) == AG_MEM_OK) return;
  std::lock_guard lock(lineMutex_);
  lostReason_ = lastDriverLine_.empty() ? "the adapter does not answer" : lastDriverLine_;
}

// What GDB waiting on a run or step hears when the adapter is lost: the reason as console
// output, then the end of the program by a lost resource (never a plain stop).
std::string GdbServer::LostStop() {
  client_->Send("O" + ToHex(fmt::format("nvdebug: the adapter was lost: {}\n", lostReason_)));
  return fmt::format("X{:02x}", kGdbSignalLost);
}

void GdbServer::HaltDetachedRun() {
  if (mode_ != Mode::kDetachedRun) return;
  run_.RequestStop();
  run_.Join();
  mode_ = Mode::kHalted;
}

GdbServer::End GdbServer::Serve(RspConnection& client, TcpListener& listener, int quitFd) {
  HaltDetachedRun();
  access_.ForgetFlash();
  access_.ForgetStackLine();
  client_ = &client;
  semihosting_.SetClient(&client);
  closeClient_ = false;
  extended_ = false;
  lastStop_ = StopReply(SIGTRAP);
  End end = End::kClientGone;
  while (!client.Gone() && !closeClient_) {
    if (AdapterLost()) {
      end = End::kAdapterLost;
      break;
    }
    pollfd ready[4] = {{client.Fd(), POLLIN, 0},
                       {quitFd, POLLIN, 0},
                       {listener.Fd(), POLLIN, 0},
                       {run_.WakeFd(), POLLIN, 0}};
    const nfds_t count = run_.Running() ? 4 : 3;
    const int polled = poll(ready, count, kTickMs);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) continue;
    if (ready[1].revents != 0) {
      end = End::kQuit;
      break;
    }
    if (count == 4 && (ready[3].revents & POLLIN) != 0) {
      if (const std::optional<std::string> stop = RunEnded()) {
        if (mode_ == Mode::kGdbRun) client.Send(*stop);
        mode_ = Mode::kHalted;
      }
    }
    if (ready[0].revents != 0) {
      for (const RspEvent& event : client.Receive()) OnEvent(client, event);
    }
    // A client that connects as this one leaves waits for the next turn instead.
    if (!client.Gone() && !closeClient_ && (ready[2].revents & POLLIN) != 0) TurnAway(listener);
  }
  EndClient();
  client_ = nullptr;
  semihosting_.SetClient(nullptr);
  return end;
}

// One client at a time: a second one learns so at once, as the reply to its first packet,
// instead of waiting on a silent socket.
void GdbServer::TurnAway(TcpListener& listener) {
  const int fd = listener.Accept();
  if (fd < 0) return;
  Log("turned away a second client: one GDB at a time");
  RspConnection other(fd, kPacketSize);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kTurnAwayWaitMs);
  for (auto now = std::chrono::steady_clock::now(); now < deadline && !other.Gone();
       now = std::chrono::steady_clock::now()) {
    pollfd ready{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    for (const RspEvent& event : other.Receive()) {
      if (event.kind != RspEvent::Kind::kPacket) continue;
      other.Send(kAnotherClient);
      return;
    }
  }
}

void GdbServer::OnEvent(RspConnection& client, const RspEvent& event) {
  switch (event.kind) {
    case RspEvent::Kind::kPacket:
      OnPacket(client, event.payload);
      return;
    case RspEvent::Kind::kInterrupt:
      if (mode_ == Mode::kGdbRun) run_.RequestStop();
      return;
    case RspEvent::Kind::kBadChecksum:
      Log("dropped a packet with a bad checksum");
      return;
    case RspEvent::Kind::kOverlong:
      Log(fmt::format("refused a packet longer than {} bytes", kPacketSize));
      if (mode_ != Mode::kGdbRun) client.Send(kOverlongPacket);
      return;
    default:
      return;
  }
}

void GdbServer::OnPacket(RspConnection& client, const std::string& packet) {
  if (mode_ == Mode::kGdbRun) {
    // In all-stop mode the client waits for the stop; anything else is out of turn.
    Log(fmt::format("ignored '{}' while the target runs", packet.substr(0, 16)));
    return;
  }
  // A detached target runs until a client wants something of it.
  HaltDetachedRun();
  if (!KeepsFlash(packet)) access_.ForgetFlash();
  if (packet.empty() || packet.front() != 'm') access_.ForgetStackLine();
  {
    // A lost adapter is explained by what the driver said during this packet, not before.
    std::lock_guard lock(lineMutex_);
    lastDriverLine_.clear();
  }
  // GDB reads past the stack and unmapped space as routine: the driver's complaints about those
  // reads are no news to print (the error reply says it); they still explain a lost adapter.
  quietDriver_ = IsAccessPacket(packet);
  session_.DivertMessageBoxes(quietDriver_ ? &keptBoxes_ : nullptr);
  Reply reply = Dispatch(packet);
  CheckAdapterAfter(reply);
  session_.DivertMessageBoxes(nullptr);
  quietDriver_ = false;
  if (!lostReason_.empty() && reply.text && reply.text->starts_with('E')) {
    reply.text = "E.the adapter was lost: " + lostReason_;
  }
  if (reply.text) client.Send(*reply.text);
  if (packet == kNoAck && reply.text == "OK") client.StopAcknowledging();
  if (reply.after == After::kRunStarted) mode_ = Mode::kGdbRun;
  if (reply.after == After::kCloseClient) closeClient_ = true;
  if (reply.after == After::kStepped && lostReason_.empty()) ReadAheadQuietly();
}

// GDB's routine stack read, made before GDB asks: its failure (a stack at the end of RAM) is no
// news for the log either.
void GdbServer::ReadAheadQuietly() {
  quietDriver_ = true;
  session_.DivertMessageBoxes(&keptBoxes_);
  access_.ReadAheadStackLine();
  session_.DivertMessageBoxes(nullptr);
  quietDriver_ = false;
}

GdbServer::Reply GdbServer::Dispatch(std::string_view packet) {
  if (packet.empty()) return {""};
  switch (packet.front()) {
    case '?':
      return {lastStop_};
    case 'g':
    case 'G':
    case 'p':
    case 'P':
    case 'm':
    case 'M':
    case 'X':
      return {access_.Handle(packet)};
    case 'Z':
    case 'z':
      return {points_.Handle(packet)};
    case 'c':
    case 'C':
    case 's':
    case 'S':
      return Resume(packet.front(), packet.substr(1));
    case 'D':
      return Detach();
    case 'k':
      return Kill();
    case '!':
      extended_ = true;
      return {"OK"};
    case 'H':
    case 'T':
      return {"OK"};  // the one thread
    case 'v':
      if (packet == "vCont?") return {"vCont;c;C;s;S;t"};
      if (packet.starts_with("vCont;")) return ContinueActions(packet.substr(6));
      if (packet.starts_with("vFlash")) return {flash_.Handle(packet)};
      if (packet.starts_with("vAttach;")) return {lastStop_ = StopReply(SIGTRAP)};
      if (packet.starts_with("vKill")) {
        Kill();
        return {"OK"};
      }
      return {""};
    default:
      return {Query(packet)};
  }
}

std::optional<std::string> GdbServer::Query(std::string_view packet) {
  if (packet.starts_with("qSupported")) {
    return fmt::format(
        "PacketSize={:x};qXfer:features:read+;qXfer:memory-map:read+;QStartNoAckMode+;"
        "vContSupported+{}",
        kPacketSize, settings_.programPath.empty() ? "" : ";qXfer:exec-file:read+");
  }
  if (packet == kNoAck) return "OK";
  if (packet.starts_with("qXfer:")) return Xfer(packet.substr(6));
  if (packet.starts_with("qRcmd,")) return Monitor(packet.substr(6));
  if (packet == "qAttached") return "1";
  if (packet == "qC") return "QC1";
  if (packet == "qfThreadInfo") return "m1";
  if (packet == "qsThreadInfo") return "l";
  return "";
}

std::string GdbServer::Xfer(std::string_view arguments) {
  const auto read = ParseXferRead(arguments);
  if (!read) return kMalformed;
  if (read->object == "features" && read->annex == "target.xml") {
    return XferWindow(TargetDescriptionXml(), read->offset, read->length);
  }
  if (read->object == "memory-map" && read->annex.empty()) {
    return XferWindow(MemoryMapXml(settings_.flash), read->offset, read->length);
  }
  if (read->object == "exec-file" && !settings_.programPath.empty()) {
    return XferWindow(settings_.programPath, read->offset, read->length);
  }
  return kMalformed;
}

std::string GdbServer::Monitor(std::string_view hexCommand) {
  const auto command = FromHex(hexCommand);
  if (!command) return kMalformed;
  if (const auto text = semihosting_.Monitor(*command)) {
    client_->Send("O" + ToHex(*text));
    return "OK";
  }
  const MonitorResult result = RunMonitorCommand(session_, settings_.flash, *command);
  if (!result.text.empty()) client_->Send("O" + ToHex(result.text));
  return result.ok ? "OK" : kUnknownMonitor;
}

// c/C/s/S: an optional signal (ignored: there is no program to deliver it to) and an optional
// address to resume at.
GdbServer::Reply GdbServer::Resume(char action, std::string_view arguments) {
  if (action == 'C' || action == 'S') {
    const std::size_t separator = arguments.find(';');
    arguments = separator == std::string_view::npos ? "" : arguments.substr(separator + 1);
  }
  if (!arguments.empty()) {
    const auto address = ParseHex32(arguments);
    if (!address) return {kMalformed};
    if (!access_.WritePc(*address)) return {kTargetAccess};
  }
  if (action == 's' || action == 'S') return Step();
  run_.Start();
  return {std::nullopt, After::kRunStarted};
}

// One thread: the first action decides.
GdbServer::Reply GdbServer::ContinueActions(std::string_view actions) {
  const std::string_view first = actions.substr(0, actions.find(';'));
  const std::string_view action = first.substr(0, first.find(':'));
  if (action == "c" || (action.size() == 3 && action[0] == 'C')) return Resume('c', "");
  if (action == "s" || (action.size() == 3 && action[0] == 'S')) return Step();
  if (action == "t") return {lastStop_ = StopReply(0)};
  return {kMalformed};
}

GdbServer::Reply GdbServer::Step() {
  session_.GoStep(AG_GO_STEP, 1, nullptr);
  if (AdapterLost()) return {lastStop_ = LostStop()};
  lastStop_ = StopReply(SIGTRAP, access_.ExpeditedRegisters());
  return {lastStop_, After::kStepped};
}

GdbServer::Reply GdbServer::Detach() {
  points_.Clear();
  flash_.Clear();
  run_.Start();
  mode_ = Mode::kDetachedRun;
  return {"OK", extended_ ? After::kNothing : After::kCloseClient};
}

GdbServer::Reply GdbServer::Kill() {
  points_.Clear();
  flash_.Clear();
  if (session_.Reset() != 0) Log("the reset after kill failed");
  lastStop_ = StopReply(SIGTRAP);
  return {std::nullopt, extended_ ? After::kNothing : After::kCloseClient};
}

std::optional<std::string> GdbServer::RunEnded() {
  const bool requested = run_.Join();
  if (AdapterLost()) return lastStop_ = mode_ == Mode::kGdbRun ? LostStop() : "";
  if ((session_.DebugState().runFlags & AG_RUN_BREAKPOINTS_NOT_PLACED) != 0) {
    Log("the run did not start: the breakpoints could not be placed");
    return kRunRefused;
  }
  const AgStopRecord& stop = session_.DebugState().stop;
  if (requested) return lastStop_ = StopReply(SIGINT);
  if (const auto call = semihosting_.AfterStop()) {
    if (call->exitCode) return lastStop_ = fmt::format("W{:02x}", *call->exitCode & 0xFF);
    run_.Start();
    return std::nullopt;
  }
  if (stop.cause == AG_STOP_READ_WATCH || stop.cause == AG_STOP_OTHER_WATCH) {
    return lastStop_ = StopReply(SIGTRAP, points_.WatchStopField(stop.breakpointNumber));
  }
  return lastStop_ = StopReply(SIGTRAP);
}

std::string GdbServer::StopReply(int signal, std::string_view field) const {
  return fmt::format("T{:02x}{}thread:1;", signal, field);
}

void GdbServer::EndClient() {
  if (mode_ == Mode::kGdbRun) {
    run_.RequestStop();
    run_.Join();
    mode_ = Mode::kHalted;
  }
  // A detached run outlives its client: Detach already cleared the points, and the list the
  // driver reads while it runs must not change under it.
  if (mode_ == Mode::kDetachedRun) return;
  points_.Clear();
  flash_.Clear();
}

}  // namespace nvkit::host::gdb
