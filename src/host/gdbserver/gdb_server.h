// The GDB server on one debug session: serves one client at a time until it goes away, keeps
// the target halted and free of GDB's breakpoints when a client vanishes, and lets it run on
// when a client detaches (the next client halts it again).
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gdbserver/flash_packets.h"
#include "gdbserver/gdb_semihosting.h"
#include "gdbserver/point_packets.h"
#include "gdbserver/register_memory_packets.h"
#include "gdbserver/rsp_connection.h"
#include "gdbserver/target_run.h"
#include "gdbserver/tcp_listener.h"

namespace nvkit::host::gdb {

// The payload size announced to GDB and the largest packet taken.
inline constexpr std::size_t kPacketSize = 0x4000;

struct ServerSettings {
  std::vector<FlashBlocks> flash;
  std::string programPath;  // offered to GDB as the program; empty: none
  uint32_t breakComparators = 4;
  uint32_t watchComparators = 2;
  SemihostingConsole semihostingConsole = SemihostingConsole::kGdb;
  const semihosting::ConfinedDirectory* semihostingFiles = nullptr;  // null: host files off
};

class GdbServer {
 public:
  GdbServer(IdeSession& session, ServerSettings settings);
  // The session outlives the server: its driver lines no longer come here.
  ~GdbServer();
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  enum class End { kClientGone, kQuit, kAdapterLost };
  // Serves `client` until it goes away, the adapter is lost, or `quitFd` is readable; further
  // clients of `listener` are turned away meanwhile.
  End Serve(RspConnection& client, TcpListener& listener, int quitFd);
  // Halts a target left running by a detach (before the session ends).
  void HaltDetachedRun();
  // False when the server cannot watch its runs (no event descriptor).
  bool CanRun() const { return run_.WakeFd() >= 0; }
  // Why the adapter counts as lost ("" while it answers): the driver's last line or the probe
  // that found it silent.
  const std::string& LostReason() const { return lostReason_; }

 private:
  enum class Mode { kHalted, kGdbRun, kDetachedRun };
  // What a packet asks of the loop besides its reply.
  enum class After { kNothing, kRunStarted, kCloseClient, kStepped };
  struct Reply {
    std::optional<std::string> text;  // nothing: no reply now
    After after = After::kNothing;
  };

  static void TurnAway(TcpListener& listener);
  void OnEvent(RspConnection& client, const RspEvent& event);
  void OnPacket(RspConnection& client, const std::string& packet);
  Reply Dispatch(std::string_view packet);
  std::optional<std::string> Query(std::string_view packet);
  std::string Xfer(std::string_view arguments);
  std::string Monitor(std::string_view hexCommand);
  Reply Resume(char action, std::string_view address);
  Reply ContinueActions(std::string_view actions);
  Reply Step();
  Reply Detach();
  Reply Kill();
  // The stop reply; nothing when the run went on (a semihosting call was carried out).
  std::optional<std::string> RunEnded();
  std::string StopReply(int signal, std::string_view field = "") const;
  void EndClient();
  void KeepDriverLine(std::string_view line);
  bool AdapterLost();
  void CheckAdapterAfter(const Reply& reply);
  void ReadAheadQuietly();
  std::string LostStop();

  // The driver's boxes during GDB's routine accesses: kept (they explain a lost adapter), not
  // shown.
  class KeptBoxes final : public platform::MessageBoxSink {
   public:
    explicit KeptBoxes(GdbServer& server) : server_(server) {}
    int Show(std::string_view text, std::string_view caption, uint32_t style) override;

   private:
    GdbServer& server_;
  };

  IdeSession& session_;
  ServerSettings settings_;
  KeptBoxes keptBoxes_{*this};
  RegisterMemoryPackets access_;
  PointPackets points_;
  FlashPackets flash_;
  TargetRun run_;
  GdbSemihosting semihosting_;
  Mode mode_ = Mode::kHalted;
  std::string lastStop_;
  bool extended_ = false;
  bool closeClient_ = false;
  RspConnection* client_ = nullptr;
  std::atomic<bool> quietDriver_{false};
  std::mutex lineMutex_;
  std::string lastDriverLine_;
  std::string lostReason_;
};

}  // namespace nvkit::host::gdb
