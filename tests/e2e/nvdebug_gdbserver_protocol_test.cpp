// nvdebug gdbserver at the packet level: a table of well-formed, malformed and edge-case
// exchanges over one socket, then clients that vanish or come two at a time. Replies are
// matched whole; the server must keep answering after every broken packet.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <regex>

#include "elf_file.h"
#include "gdbserver/rsp_framing.h"
#include "gdbserver/rsp_request.h"
#include "gdbserver_process.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

using host::gdb::FramePacket;
using host::gdb::FromHex;
using host::gdb::RegisterHex;
using host::gdb::ToHex;

// Generous: a reply waits behind whatever the loaded machine is doing.
constexpr int kReplyTimeoutMs = 30000;

// The client side of the socket, byte by byte with a bound on every wait.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : fd_(ConnectToPort(port)) {}
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // The next byte; nothing at the end of the stream or after the time-out.
  std::optional<char> Byte() {
    pollfd ready{fd_, POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, kReplyTimeoutMs) <= 0 || recv(fd_, &byte, 1, 0) != 1) return std::nullopt;
    return byte;
  }
  // The next packet's payload, its checksum checked; acknowledged unless `quiet`.
  std::optional<std::string> Packet(bool acknowledge = true) {
    std::optional<char> byte = Byte();
    if (byte != '$') return std::nullopt;
    std::string payload;
    while ((byte = Byte()) && *byte != '#') payload.push_back(*byte);
    const auto high = Byte();
    const auto low = Byte();
    if (!byte || !high || !low) return std::nullopt;
    if (FramePacket(payload) != "$" + payload + "#" + *high + *low) return "bad checksum";
    if (acknowledge) Send("+");
    return payload;
  }

 private:
  int fd_;
};

struct Exchange {
  const char* name;
  std::string send;
  char ack;                          // '+', '-', or 0: none expected
  std::vector<std::string> replies;  // regular expressions, matched whole
};

// Sends the exchange's bytes and checks the acknowledgement and the replies.
void Expect(RawClient& client, const Exchange& exchange, bool acknowledging = true) {
  SCOPED_TRACE(exchange.name);
  ASSERT_TRUE(client.Send(exchange.send));
  if (exchange.ack != 0) {
    ASSERT_EQ(client.Byte(), exchange.ack);
  }
  for (const std::string& reply : exchange.replies) {
    const auto payload = client.Packet(acknowledging);
    ASSERT_TRUE(payload) << "no reply";
    EXPECT_TRUE(std::regex_match(*payload, std::regex(reply))) << *payload;
  }
}

class GdbServerProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simulator_.Running());
    server_ = std::make_unique<GdbServerProcess>(
        folder_, std::vector<std::string>{"--elf", NVKIT_FIXTURE_FIRMWARE_ELF});
    ASSERT_NE(server_->Port(), 0);
    const auto elf = test::ReadElfFile(NVKIT_FIXTURE_FIRMWARE_ELF);
    ASSERT_TRUE(elf);
    elf_ = *elf;
  }
  std::string Symbol(const std::string& name) const {
    return fmt::format("{:x}", elf_.symbols.at(name) & ~1u);
  }
  TempFolder folder_;
  SimulatorProcess simulator_{{"--load", NVKIT_FIXTURE_FIRMWARE_ELF}};
  std::unique_ptr<GdbServerProcess> server_;
  test::ElfFile elf_;
};

std::string Framed(const std::string& payload) {
  return FramePacket(payload);
}

// One connection, in order; each row's reply shows the server took the broken rows before it
// without harm.
// `resetPc`: where the core stands after a reset, as GDB's p packet shows it.
std::vector<Exchange> AckModeExchanges(const std::string& resetPc) {
  return {
      {"Supported",
       Framed("qSupported:multiprocess+;swbreak+;xmlRegisters=arm"),
       '+',
       {"PacketSize=4000;qXfer:features:read\\+;qXfer:memory-map:read\\+;QStartNoAckMode\\+;"
        "vContSupported\\+;qXfer:exec-file:read\\+"}},
      {"ProgramFile", Framed("qXfer:exec-file:read::0,fff"), '+', {"l/.*/firmware/blinky\\.elf"}},
      {"UnknownPacketIsUnsupported", Framed("vMustReplyEmpty"), '+', {""}},
      {"EmptyPacket", "$#00", '+', {""}},
      {"BadChecksum", "$g#00", '-', {}},
      {"ChecksumNotHex", "$g#zz", '-', {}},
      {"JunkThenStatus", "garbage\r\n" + Framed("?"), '+', {"T05thread:1;"}},
      {"Overlong", "$" + std::string(0x5000, 'm') + "#00", '+', {"E07"}},
      {"ReadRam", Framed("m20000000,4"), '+', {"[0-9a-f]{8}"}},
      {"ReadAddressNotHex", Framed("mzz,4"), '+', {"E01"}},
      {"ReadPastTheAddressSpace", Framed("mffffffff,8"), '+', {"E01"}},
      {"ReadWithoutLength", Framed("m20000000"), '+', {"E01"}},
      {"WriteShorterThanSaid", Framed("M20000100,4:0102"), '+', {"E01"}},
      {"BinaryWriteShorterThanSaid", Framed("X20000100,2:a"), '+', {"E01"}},
      {"WritePastTheAddressSpace", Framed("Mffffffff,2:0102"), '+', {"E01"}},
      {"BinaryWritePastTheAddressSpace", Framed("Xfffffffe,4:abcd"), '+', {"E01"}},
      {"WriteRam", Framed("M20000100,4:deadbeef"), '+', {"OK"}},
      {"ReadBackWhatWasWritten", Framed("m20000100,4"), '+', {"deadbeef"}},
      {"BinaryWrite", Framed("X20000104,2:}\x03}\x04"), '+', {"OK"}},
      {"ReadBackBinary", Framed("m20000104,2"), '+', {"2324"}},
      {"RegisterBeyondTheDescription", Framed("p63"), '+', {"xxxxxxxx"}},
      {"RegisterValueNotHex", Framed("Pf=zz"), '+', {"E01"}},
      {"AllRegistersTooShort", Framed("G00"), '+', {"E01"}},
      {"AllRegisters", Framed("g"), '+', {"[0-9a-f]{168}"}},
      {"WriteR0", Framed("P0=78563412"), '+', {"OK"}},
      {"ReadR0", Framed("p0"), '+', {"78563412"}},
      {"UnalignedWatchpoint", Framed("Z2,20000001,4"), '+', {"E03"}},
      {"WatchpointOfThreeBytes", Framed("Z2,20000000,3"), '+', {"E03"}},
      {"UnknownPointType", Framed("Z9,0,2"), '+', {"E01"}},
      {"RemovingAnAbsentPoint", Framed("z0,7c,2"), '+', {"OK"}},
      {"FlashWriteNotErased", Framed("vFlashWrite:0:ab"), '+', {"E04"}},
      {"FlashEraseOffTheBlocks", Framed("vFlashErase:200,400"), '+', {"E04"}},
      {"FlashEraseOfRam", Framed("vFlashErase:20000000,400"), '+', {"E04"}},
      {"FlashDoneWithNothing", Framed("vFlashDone"), '+', {"OK"}},
      {"UnknownMonitorCommand", Framed("qRcmd," + ToHex("frobnicate")), '+', {"O[0-9a-f]+", "E06"}},
      {"MonitorNotHex", Framed("qRcmd,zz"), '+', {"E01"}},
      {"MonitorFlashInfo",
       Framed("qRcmd," + ToHex("flash-info")),
       '+',
       {"O" + ToHex("Flash 0x00000000-0x0001FFFF: 128 sectors of 1024 bytes, erased value "
                    "0xFF\n"),
        "OK"}},
      {"UnknownTargetDocument", Framed("qXfer:features:read:nosuch.xml:0,100"), '+', {"E01"}},
      {"UnknownObject", Framed("qXfer:nosuch:read::0,100"), '+', {"E01"}},
      {"MemoryMap",
       Framed("qXfer:memory-map:read::0,3fff"),
       '+',
       {"l<\\?xml.*<memory type=\"flash\" start=\"0x0\" length=\"0x20000\"><property "
        "name=\"blocksize\">0x400</property></memory>.*"}},
      {"ResumeQuery", Framed("vCont?"), '+', {"vCont;c;C;s;S;t"}},
      {"UnknownResumeAction", Framed("vCont;x"), '+', {"E01"}},
      // The stop carries SP, PC and the registers read with it, so GDB needs no g to go on.
      {"Step",
       Framed("vCont;s:1"),
       '+',
       {"T050d:[0-9a-f]{8};0f:[0-9a-f]{8};10:[0-9a-f]{8};11:[0-9a-f]{8};12:[0-9a-f]{8};"
        "13:[0-9a-f]{8};14:[0-9a-f]{8};thread:1;"}},
      {"ResumeAtANonHexAddress", Framed("cxyz"), '+', {"E01"}},
      {"Continue", Framed("c"), '+', {}},
      {"PacketsWhileRunningAreIgnored", Framed("g"), '+', {}},
      {"InterruptStopsTheRun", "\x03", 0, {"T02thread:1;"}},
      {"StatusAfterTheInterrupt", Framed("?"), '+', {"T02thread:1;"}},
      {"StopActionWhileHalted", Framed("vCont;t"), '+', {"T00thread:1;"}},
      {"ExtendedMode", Framed("!"), '+', {"OK"}},
      {"KillResetsAndHalts", Framed("k"), '+', {}},
      {"StatusAfterKill", Framed("?"), '+', {"T05thread:1;"}},
      {"PcAtTheResetVector", Framed("pf"), '+', {resetPc}},
      {"NoAcknowledgements", Framed("QStartNoAckMode"), '+', {"OK"}},
  };
}

TEST_F(GdbServerProtocol, ExchangesInAckModeThenWithoutAcknowledgements) {
  RawClient client(server_->Port());
  ASSERT_TRUE(client.Connected());
  const auto vectors = elf_.BytesAt(0, 8);
  ASSERT_TRUE(vectors);
  const uint32_t resetVector = elf_.Word(*vectors, 4) & ~1u;
  for (const Exchange& exchange : AckModeExchanges(RegisterHex(resetVector))) {
    Expect(client, exchange);
    if (HasFatalFailure()) return;
  }
  // No '+' from either side from here on; a broken packet is dropped in silence.
  const std::vector<Exchange> quiet = {
      {"QuietBadChecksum", "$m20000100,4#00", 0, {}},
      {"QuietRead", Framed("m20000100,4"), 0, {"deadbeef"}},
      {"QuietStep", Framed("s"), 0, {"T05.*thread:1;"}},
  };
  for (const Exchange& exchange : quiet) {
    Expect(client, exchange, false);
    if (HasFatalFailure()) return;
  }
}

// Flash read once is kept while the target is halted; a download through GDB's flash packets
// makes the next read show what was written, not what was kept.
TEST_F(GdbServerProtocol, AFlashReadAfterADownloadShowsTheNewBytes) {
  RawClient client(server_->Port());
  ASSERT_TRUE(client.Connected());
  const std::vector<Exchange> exchanges = {
      {"ReadErasedFlash", Framed("m1f000,4"), '+', {"ffffffff"}},
      {"StepKeepsIt", Framed("s"), '+', {"T05.*thread:1;"}},
      {"ReadAgain", Framed("m1f002,2"), '+', {"ffff"}},
      {"Erase", Framed("vFlashErase:1f000,400"), '+', {"OK"}},
      {"Write", Framed("vFlashWrite:1f000:\x12\x34\x56\x78"), '+', {"OK"}},
      {"Download", Framed("vFlashDone"), '+', {"OK"}},
      {"ReadTheNewBytes", Framed("m1f000,4"), '+', {"12345678"}},
  };
  for (const Exchange& exchange : exchanges) {
    Expect(client, exchange);
    if (HasFatalFailure()) return;
  }
}

// After a step the server reads the stack line around SP before GDB asks; what GDB reads there
// is the target's: the line itself, and after a write into it, the written bytes.
TEST_F(GdbServerProtocol, TheStackAfterAStepIsTheTargetsAlsoAfterAWrite) {
  RawClient client(server_->Port());
  ASSERT_TRUE(client.Connected());
  Expect(client, {"Steps", Framed("s"), '+', {"T05.*thread:1;"}});
  ASSERT_TRUE(client.Send(Framed("s")));
  ASSERT_EQ(client.Byte(), '+');
  const auto stop = client.Packet(true);
  ASSERT_TRUE(stop);
  std::smatch sp;
  ASSERT_TRUE(std::regex_search(*stop, sp, std::regex("0d:([0-9a-f]{8});"))) << *stop;
  const uint32_t stackPointer = *host::gdb::ParseRegisterHex(sp[1].str());
  const std::string word = fmt::format("{:x}", stackPointer & ~3u);
  const std::vector<Exchange> exchanges = {
      {"ReadAtSp", Framed("m" + word + ",4"), '+', {"[0-9a-f]{8}"}},
      {"Write", Framed("M" + word + ",4:a1b2c3d4"), '+', {"OK"}},
      {"ReadBack", Framed("m" + word + ",4"), '+', {"a1b2c3d4"}},
  };
  for (const Exchange& exchange : exchanges) {
    Expect(client, exchange);
    if (HasFatalFailure()) return;
  }
}

// A client that vanishes mid-run leaves the target halted and none of its breakpoints behind:
// the next client's run stops at its own watchpoint on the store in MarkProgress, not at the
// vanished client's breakpoint on MarkProgress's first instruction.
TEST_F(GdbServerProtocol, AVanishedClientLeavesNoBreakpointsAndAHaltedTarget) {
  {
    RawClient gone(server_->Port());
    ASSERT_TRUE(gone.Connected());
    Expect(gone, {"Break", Framed("Z0," + Symbol("MarkProgress") + ",2"), '+', {"OK"}});
    Expect(gone, {"Run", Framed("c"), '+', {}});
  }
  RawClient next(server_->Port());
  ASSERT_TRUE(next.Connected());
  Expect(next, {"Status", Framed("?"), '+', {"T05thread:1;"}});
  Expect(next, {"Reset", Framed("qRcmd," + ToHex("reset")), '+', {"O[0-9a-f]+", "OK"}});
  Expect(next, {"Watch", Framed("Z2," + Symbol("lastMarked") + ",4"), '+', {"OK"}});
  Expect(next, {"Run", Framed("c"), '+', {"T05watch:" + Symbol("lastMarked") + ";thread:1;"}});
}

// A read watch on pattern[0] (only ever written) and an access watch on loopCounter: the start-up
// code's zeroing of loopCounter is the hit, and the reply names that watchpoint.
TEST_F(GdbServerProtocol, TheStopReplyNamesTheWatchpointWhoseComparatorMatched) {
  RawClient client(server_->Port());
  ASSERT_TRUE(client.Connected());
  Expect(client, {"Reset", Framed("qRcmd," + ToHex("reset")), '+', {"O[0-9a-f]+", "OK"}});
  Expect(client, {"ReadWatch", Framed("Z3,20000000,4"), '+', {"OK"}});
  Expect(client, {"AccessWatch", Framed("Z4,20000014,4"), '+', {"OK"}});
  Expect(client, {"Run", Framed("c"), '+', {"T05awatch:20000014;thread:1;"}});
}

TEST_F(GdbServerProtocol, ASecondClientIsTurnedAwayWhileTheFirstIsServed) {
  RawClient first(server_->Port());
  ASSERT_TRUE(first.Connected());
  Expect(first, {"Status", Framed("?"), '+', {"T05thread:1;"}});
  RawClient second(server_->Port());
  ASSERT_TRUE(second.Connected()) << "the listener takes the connection";
  // GDB shows an error reply to its first packet as "Remote failure reply: ...".
  Expect(second,
         {"TurnedAway", Framed("qSupported:swbreak+"), '+', {"E\\.another GDB is connected"}});
  EXPECT_EQ(second.Byte(), std::nullopt) << "and closes it";
  Expect(first, {"StillServed", Framed("m20000000,4"), '+', {"[0-9a-f]{8}"}});
  first.Close();
  RawClient third(server_->Port());
  ASSERT_TRUE(third.Connected());
  Expect(third, {"ServedOnceTheFirstLeft", Framed("?"), '+', {"T05thread:1;"}});
}

// The adapter lost: the server says why, on its standard error and to GDB, never answers errors
// forever, and connects again for the next GDB.
class GdbServerAdapterLost : public ::testing::Test {
 protected:
  void Start(const std::string& fault) {
    simulator_ = std::make_unique<SimulatorProcess>(
        std::vector<std::string>{"--load", NVKIT_FIXTURE_FIRMWARE_ELF, "--fault", fault});
    ASSERT_TRUE(simulator_->Running());
    server_ = std::make_unique<GdbServerProcess>(folder_);
    ASSERT_NE(server_->Port(), 0);
  }
  // The next GDB is served by a new connection to the adapter.
  void ExpectServedAgain() {
    RawClient next(server_->Port());
    ASSERT_TRUE(next.Connected());
    Expect(next, {"Status", Framed("?"), '+', {"T05thread:1;"}});
    Expect(next, {"Read", Framed("m20000000,4"), '+', {"[0-9a-f]{8}"}});
    next.Close();
    const RunResult ended = server_->Stop();
    EXPECT_NE(ended.err.find("nvdebug: gdbserver: the adapter was lost: "), std::string::npos)
        << ended.err;
    EXPECT_NE(ended.err.find("connecting again when the next GDB connects"), std::string::npos);
  }

  TempFolder folder_;
  std::unique_ptr<SimulatorProcess> simulator_;
  std::unique_ptr<GdbServerProcess> server_;
};

// Connect and the first packets take fewer requests than this; the run's status polls reach it.
constexpr int kRequestDuringTheRun = 60;

TEST_F(GdbServerAdapterLost, ALostRequestDuringARunEndsTheProgramWithTheReason) {
  Start(fmt::format("output:{}:drop", kRequestDuringTheRun));
  {
    RawClient gdb(server_->Port());
    ASSERT_TRUE(gdb.Connected());
    Expect(gdb, {"Status", Framed("?"), '+', {"T05thread:1;"}});
    Expect(gdb, {"Run", Framed("c"), '+', {}});
    const auto reason = gdb.Packet();
    ASSERT_TRUE(reason && reason->starts_with("O")) << reason.value_or("no packet");
    EXPECT_NE(FromHex(reason->substr(1)).value_or("").find("nvdebug: the adapter was lost: "),
              std::string::npos)
        << *reason;
    EXPECT_EQ(gdb.Packet(), "X1d") << "the program ended by a lost resource, not a stop";
    EXPECT_EQ(gdb.Byte(), std::nullopt) << "the server closes the connection";
  }
  ExpectServedAgain();
}

TEST_F(GdbServerAdapterLost, AnAdapterGoneWhileHaltedIsSaidOnceNotAnsweredWithErrorsForever) {
  Start(fmt::format("output:{}:disconnect", kRequestDuringTheRun));
  {
    RawClient gdb(server_->Port());
    ASSERT_TRUE(gdb.Connected());
    std::optional<std::string> reply;
    // DHCSR is never cached: every read is one request to the adapter.
    for (int i = 0; i < kRequestDuringTheRun; ++i) {
      ASSERT_TRUE(gdb.Send(Framed("me000edf0,4")));
      ASSERT_EQ(gdb.Byte(), '+');
      reply = gdb.Packet();
      if (!reply || reply->starts_with("E")) break;
    }
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with("E.the adapter was lost: ")) << *reply;
    EXPECT_EQ(gdb.Byte(), std::nullopt) << "the server closes the connection";
  }
  ExpectServedAgain();
}

}  // namespace
}  // namespace nvkit::e2e
