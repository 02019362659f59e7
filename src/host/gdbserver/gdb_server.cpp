#include "gdbserver/gdb_server.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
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

void Log(std::string_view text) {
  fmt::print(stderr, "nvdebug: gdbserver: {}\n", text);
}

}  // namespace

GdbServer::GdbServer(IdeSession& session, ServerSettings settings)
    : session_(session),
      settings_(std::move(settings)),
      access_(session, kPacketSize / 2),
      points_(session, settings_.breakComparators, settings_.watchComparators),
      flash_(session, settings_.flash),
      run_(session),
      semihosting_(session, settings_.semihostingConsole, settings_.semihostingFiles) {}

void GdbServer::HaltDetachedRun() {
  if (mode_ != Mode::kDetachedRun) return;
  run_.RequestStop();
  run_.Join();
  mode_ = Mode::kHalted;
}

GdbServer::End GdbServer::Serve(RspConnection& client, TcpListener& listener, int quitFd) {
  HaltDetachedRun();
  client_ = &client;
  semihosting_.SetClient(&client);
  closeClient_ = false;
  extended_ = false;
  lastStop_ = StopReply(SIGTRAP);
  End end = End::kClientGone;
  while (!client.Gone() && !closeClient_) {
    if (session_.SessionClosedMessages() > 0) {
      end = End::kDriverClosed;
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

// One client at a time: a second one learns so at once instead of waiting on a silent socket.
void GdbServer::TurnAway(TcpListener& listener) {
  const int other = listener.Accept();
  if (other < 0) return;
  Log("turned away a second client: one GDB at a time");
  close(other);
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
  const Reply reply = Dispatch(packet);
  if (reply.text) client.Send(*reply.text);
  if (packet == kNoAck && reply.text == "OK") client.StopAcknowledging();
  if (reply.after == After::kRunStarted) mode_ = Mode::kGdbRun;
  if (reply.after == After::kCloseClient) closeClient_ = true;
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
  lastStop_ = StopReply(SIGTRAP);
  return {lastStop_};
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
