// The adapter commands' wire format, reply checks and busy-flag handshake, against a scripted
// adapter.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "link/commands.h"
#include "link/overlapped_exchanges.h"
#include "scripted_port.h"

namespace nvkit::nvprobe {
namespace {

using testing::ScriptedPort;

// Bytes first, first + 1, ..., wrapping as uint8_t: Counting(901)[900] is 900 mod 256 = 132.
std::vector<uint8_t> Counting(std::size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// `port` is declared before `link`, so it is constructed before the link that is bound to it.
class CommandLayer : public ::testing::Test {
 protected:
  ScriptedPort port;
  AdapterLink link{port};
};

TEST_F(CommandLayer, IdentifyTriesProductsInOrderAndReadsTheFields) {
  // Only product 0x5701 is present, so openAttempts shows 0x7601 and 0x5700 being tried first.
  port.present = {0x5701};
  std::vector<uint8_t> reply(kReportSize, 0);
  // The identify reply carries the identification code at byte 0, firmware major at byte 10, minor
  // at byte 14 and hardware version at byte 20.
  PutU32(&reply[0], 0x2BA01477);
  PutU16(&reply[10], 0x0001);
  PutU16(&reply[14], 0x0304);
  reply[20] = 7;
  port.Reply(reply);
  EXPECT_EQ(Identify(link), 0x2BA01477u);
  EXPECT_EQ(port.openAttempts, (std::vector<uint16_t>{0x7601, 0x5700, 0x5701}));
  ASSERT_EQ(port.Sent().size(), 1u);
  EXPECT_EQ(GetU16(port.Sent()[0].data()), 0x0001);
  EXPECT_EQ(link.Identity().firmwareMajor, 0x0001);
  EXPECT_EQ(link.Identity().firmwareMinor, 0x0304);
  EXPECT_EQ(link.Identity().hardwareVersion, 7);
  // With firmware major 1 the link does not report combined blocks.
  EXPECT_FALSE(link.CombinedBlocks());
}

TEST_F(CommandLayer, IdentifyWithoutAdapterOrReplyGivesNoTarget) {
  // With no adapter present nothing is sent; with an adapter present but silent, Identify still
  // gives kNoTarget and the failure names the time-out.
  EXPECT_EQ(Identify(link), kNoTarget);
  EXPECT_TRUE(port.Sent().empty());
  port.present = {0x7601};
  port.ReplyTimeout();
  EXPECT_EQ(Identify(link), kNoTarget);
  EXPECT_EQ(link.LastFailure().Text(),
            "identify (0x0001): no reply within " + std::to_string(kReplyTimeoutMs) + " ms");
}

TEST_F(CommandLayer, StatusCommandsNeedStatusOneAndReleaseTheBusyFlag) {
  struct Case {
    bool (*command)(AdapterLink&);
    uint16_t code;
  };
  // Each command runs twice, with status 1 and then 0, so six cases make the 12 busy-flag claims
  // counted below.
  const Case cases[] = {{ConnectTarget, 0x8003}, {HaltReset, 0x8002},  {RunningReset, 0x8010},
                        {Stop, 0x800B},          {SingleStep, 0x800C}, {Go, 0x800A}};
  for (const Case& c : cases) {
    port.ReplyStatus(1);
    EXPECT_TRUE(c.command(link)) << std::hex << c.code;
    port.ReplyStatus(0);
    EXPECT_FALSE(c.command(link)) << std::hex << c.code;
    // The command code is the report's first 16-bit word, for example 0x8003 for ConnectTarget.
    EXPECT_EQ(GetU16(port.Sent().back().data()), c.code);
  }
  EXPECT_TRUE(port.busyHeldDuringEveryTransfer);
  EXPECT_EQ(port.Claims(), 12);
}

TEST_F(CommandLayer, GoSetsTheRunningWordAndStatusQueryOverwritesIt) {
  port.ReplyStatus(1);
  ASSERT_TRUE(Go(link));
  EXPECT_EQ(link.RunningWord(), 1u);
  // Neither 0 nor 1 is no core state: taken as halted it would end a run while the core runs.
  port.ReplyStatus(5);
  // Status 5 fails the query and leaves RunningWord at the 1 that Go set; only 0 and 1 overwrite
  // it.
  EXPECT_FALSE(QueryStatus(link));
  EXPECT_EQ(link.LastFailure().Text(),
            "status query (0x000A): core state 5 is neither 0 (halted) nor 1 (running)");
  EXPECT_EQ(link.RunningWord(), 1u);
  port.ReplyStatus(0);
  EXPECT_TRUE(QueryStatus(link));
  EXPECT_EQ(link.RunningWord(), 0u);
  port.ReplyStatus(1);
  EXPECT_TRUE(QueryStatus(link));
  EXPECT_EQ(link.RunningWord(), 1u);
}

TEST_F(CommandLayer, RefusedOutputReportFailsWithoutReading) {
  // With no output bytes accepted, nothing is read, and the failure gives the bytes accepted out
  // of those offered.
  port.acceptOutputs = 0;
  EXPECT_FALSE(ConnectTarget(link));
  EXPECT_TRUE(port.ReadLengths().empty());
  EXPECT_EQ(link.LastFailure().Text(),
            "connect (0x8003): output report not accepted (0 of 65 bytes)");
}

TEST_F(CommandLayer, ClockAndComparatorCarryTheirArguments) {
  port.ReplyStatus(1);
  ASSERT_TRUE(SetSwdClock(link, 3));
  // The clock argument is byte 2, right after the 16-bit command; SetComparator puts its index at
  // byte 2 and the 32-bit value at bytes 3-6.
  EXPECT_EQ(GetU16(&port.Sent()[0][0]), 0x800F);
  EXPECT_EQ(port.Sent()[0][2], 3);
  port.ReplyStatus(1);
  ASSERT_TRUE(SetComparator(link, 2, 0x40001235));
  EXPECT_EQ(port.Sent()[1][2], 2);
  EXPECT_EQ(GetU32(&port.Sent()[1][3]), 0x40001235u);
}

TEST_F(CommandLayer, ReadRegValueReadsWordsFromByteZero) {
  std::vector<uint8_t> reply(kReportSize, 0);
  // Word i holds 0x11111111 * (i + 1), so five words read from byte 0 give 0x11111111 through
  // 0x55555555.
  for (uint32_t i = 0; i < 5; ++i) PutU32(&reply[4 * i], 0x11111111u * (i + 1));
  port.Reply(reply);
  uint32_t values[5] = {};
  ASSERT_TRUE(ReadRegValue(link, 16, 5, values));
  // The request carries the first register at byte 2 and the count at byte 3.
  EXPECT_EQ(port.Sent()[0][2], 16);
  EXPECT_EQ(port.Sent()[0][3], 5);
  EXPECT_EQ(values[0], 0x11111111u);
  EXPECT_EQ(values[4], 0x55555555u);
}

TEST_F(CommandLayer, ReadRegValueWaitsWhileTheTargetRuns) {
  link.SetRunningWord(1);
  std::size_t sentBeforeHalt = SIZE_MAX;
  // The halter records, 50 ms in, how many reports have been sent, which must be none; it then
  // clears the running word so that the read can go ahead.
  std::thread halter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sentBeforeHalt = port.Sent().size();
    link.SetRunningWord(0);
  });
  port.Reply(std::vector<uint8_t>(kReportSize, 0));
  uint32_t value = 0;
  EXPECT_TRUE(ReadRegValue(link, 0, 1, &value));
  halter.join();
  EXPECT_EQ(sentBeforeHalt, 0u);
}

TEST_F(CommandLayer, RunCommandSendsNineWordsAndOrsTheResult) {
  // A result word of 0x100 ORed with the reply's 0x1 gives 0x101, so results accumulate instead of
  // being replaced.
  link.SetResultWord(0x100);
  std::vector<uint8_t> reply(kReportSize, 0);
  PutU32(&reply[0], 0x1);
  port.Reply(reply);
  ASSERT_TRUE(
      RunCommand(link, RoutineRegisters{1, 2, 3, 4, 9, 0x20001000, 0x21, 0x41, 0x01000000}));
  const Report& sent = port.Sent()[0];
  EXPECT_EQ(GetU16(&sent[0]), 0x000D);
  // The nine registers follow the command as 32-bit words from byte 2, word k at 2 + 4 k, so the
  // ninth sits at byte 34.
  EXPECT_EQ(GetU32(&sent[2]), 1u);
  EXPECT_EQ(GetU32(&sent[2 + 4 * 4]), 9u);
  EXPECT_EQ(GetU32(&sent[2 + 8 * 4]), 0x01000000u);
  EXPECT_EQ(link.ResultWord(), 0x101u);
}

// A routine started, a block sent beside it, the replies read later in request order: the busy
// flag is held from the first request to the last reply, and a reply out of turn is refused.
TEST_F(CommandLayer, OverlappedExchangesHoldTheBusyFlagAndReadRepliesInRequestOrder) {
  OverlappedExchanges overlapped(link);
  const std::vector<uint8_t> page = Counting(512);
  ASSERT_TRUE(overlapped.StartRoutine(RoutineRegisters{1, 2, 3, 4, 9, 0x20001000, 0x21, 0x41,
                                                       0x01000000},
                                      100));
  ASSERT_TRUE(overlapped.SendWrite(0x20000800, page.data(), 512));
  EXPECT_EQ(port.Sent().size(), 1u + 9u);  // RunCommand, then 56 + 7 x 64 + 8 bytes of data
  EXPECT_EQ(GetU16(&port.Sent()[0][0]), 0x000D);
  // The time-out comes right after the nine words, at 2 + 9 * 4 = 38.
  EXPECT_EQ(GetU32(&port.Sent()[0][38]), 100u) << "the routine's time-out travels with it";
  EXPECT_EQ(GetU16(&port.Sent()[1][0]), 0x8006);

  // Replies are read in request order, so FinishWrite before FinishRoutine is out of turn.
  EXPECT_FALSE(overlapped.FinishWrite()) << "the routine's reply comes first";
  EXPECT_EQ(link.LastFailure().Text(),
            "New_MemOpt_WriteMemData (0x8006): no such reply is outstanding next");

  // The refusal ended the overlap: the same exchanges again, read in order.
  ASSERT_TRUE(overlapped.StartRoutine(RoutineRegisters{}, 100));
  ASSERT_TRUE(overlapped.SendWrite(0x20000800, page.data(), 8));
  std::vector<uint8_t> routine(kReportSize, 0);
  PutU32(&routine[0], 7);
  // Replies are queued in request order: the routine's report with r0 = 7 first, then the write's
  // status 1.
  port.Reply(routine);
  port.ReplyStatus(1);
  uint32_t r0 = 0;
  EXPECT_TRUE(overlapped.FinishRoutine(r0));
  EXPECT_EQ(r0, 7u);
  EXPECT_TRUE(overlapped.FinishWrite());
  EXPECT_TRUE(port.busyHeldDuringEveryTransfer);
  EXPECT_EQ(port.Claims(), 2);  // one per run of overlapped exchanges, released at its end
}

TEST_F(CommandLayer, OverlappedExchangeThatFailsLeavesNothingOutstanding) {
  OverlappedExchanges overlapped(link);
  const std::vector<uint8_t> page = Counting(64);
  ASSERT_TRUE(overlapped.StartRoutine(RoutineRegisters{}, 100));
  ASSERT_TRUE(overlapped.SendWrite(0x20000800, page.data(), 64));
  // A time-out on the routine's reply ends the whole overlap, so the write's reply is never read.
  port.ReplyTimeout();
  uint32_t r0 = 0;
  EXPECT_FALSE(overlapped.FinishRoutine(r0));
  EXPECT_EQ(link.LastFailure().Text(),
            "RunCommand (0x000D): no reply within " + std::to_string(kReplyTimeoutMs) + " ms");
  EXPECT_FALSE(overlapped.FinishWrite()) << "nothing is read after the failure";
}

// Three-step reads: one data report per 64 bytes, the last with its own word count.
TEST_F(CommandLayer, ThreeStepReadChunksBy64) {
  struct Case {
    uint32_t count;
    std::vector<uint8_t> wordCounts;
  };
  // 64 bytes fit one report of 16 words; 65 need a second report of 1 word, and 130 need 16, 16
  // and 1, because the last 2 bytes round up to a word.
  for (const Case& c : {Case{64, {16}}, Case{65, {16, 1}}, Case{130, {16, 16, 1}}}) {
    ScriptedPort script;
    AdapterLink l(script);
    for (std::size_t i = 0; i < c.wordCounts.size(); ++i) {
      // Reply i counts from i * 64, so the replies joined in order equal Counting(count).
      script.Reply(Counting(kReportSize, static_cast<uint8_t>(i * 64)));
    }
    std::vector<uint8_t> out(c.count, 0xEE);
    // The MemOpt read and write calls here run inside a BusyClaim that the test holds for the
    // whole transfer.
    BusyClaim claim(script);
    ASSERT_TRUE(MemOptReadMemData(l, out.data(), c.count, 0));
    ASSERT_EQ(script.Sent().size(), c.wordCounts.size());
    for (std::size_t i = 0; i < c.wordCounts.size(); ++i) {
      EXPECT_EQ(GetU16(&script.Sent()[i][0]), 0x0006);
      EXPECT_EQ(script.Sent()[i][2], 1);
      EXPECT_EQ(script.Sent()[i][3], c.wordCounts[i]) << c.count << " chunk " << i;
    }
    EXPECT_EQ(out, Counting(c.count));
  }
}

// Nine bytes with 3 skipped: the request asks for 3 words, and `out` receives reply bytes 3 to 8.
TEST_F(CommandLayer, ThreeStepReadDropsTheSkippedBytes) {
  port.Reply(Counting(kReportSize));
  std::vector<uint8_t> out(6, 0xEE);
  BusyClaim claim(port);
  ASSERT_TRUE(MemOptReadMemData(link, out.data(), 9, 3));
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(port.Sent()[0][3], 3);  // 9 bytes: three words
}

TEST_F(CommandLayer, CombinedReadNeedsTheTrailingStatusByte) {
  // Each reply is 900 data bytes plus a status byte at index 900; 900 bytes go as 225 words in
  // byte 7 with 0 pad bytes in byte 8, and the read succeeds only for status 1.
  for (uint8_t status : {uint8_t{1}, uint8_t{0}}) {
    ScriptedPort script;
    AdapterLink l(script);
    std::vector<uint8_t> reply = Counting(901);
    reply[900] = status;
    script.Reply(reply);
    std::vector<uint8_t> out(900);
    BusyClaim claim(script);
    EXPECT_EQ(NewMemOptReadMemData(l, 0x20000000, out.data(), 900, 0), status == 1);
    EXPECT_EQ(script.ReadLengths(), (std::vector<uint32_t>{901}));
    const Report& sent = script.Sent()[0];
    EXPECT_EQ(sent[2], 3);
    EXPECT_EQ(GetU32(&sent[3]), 0x20000000u);
    EXPECT_EQ(sent[7], 225);
    EXPECT_EQ(sent[8], 0);
  }
}

TEST_F(CommandLayer, CombinedReadSplitsAt900AndPadsTheLastWord) {
  std::vector<uint8_t> first = Counting(901);
  first[900] = 1;
  std::vector<uint8_t> second(7, 0xAB);
  second[6] = 1;
  port.Reply(first);
  port.Reply(second);
  std::vector<uint8_t> out(904);
  BusyClaim claim(port);
  // 906 bytes split into 900 and 6; with 2 skipped, out[0] is reply byte 2, out[897] is byte 899
  // (899 mod 256), and out[898] starts the 7-byte second reply, whose last byte is its status.
  ASSERT_TRUE(NewMemOptReadMemData(link, 0x1000, out.data(), 906, 2));
  EXPECT_EQ(port.ReadLengths(), (std::vector<uint32_t>{901, 7}));
  EXPECT_EQ(GetU32(&port.Sent()[1][3]), 0x1000u + 900);
  EXPECT_EQ(port.Sent()[1][7], 2);  // 6 bytes: two words
  EXPECT_EQ(port.Sent()[1][8], 2);  // two pad bytes in the last word
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[897], static_cast<uint8_t>(899));
  EXPECT_EQ(out[898], 0xAB);
}

TEST_F(CommandLayer, ThreeStepWriteUses60ByteReports) {
  // Data fills bytes 4 to 63 with the word count at byte 3: 60 bytes make one report of 15 words,
  // and 64 bytes add a second report of 1 word that begins with data byte 60.
  for (uint32_t count : {60u, 64u}) {
    ScriptedPort script;
    AdapterLink l(script);
    const std::vector<uint8_t> data = Counting(count);
    const std::size_t reports = (count + 59) / 60;
    for (std::size_t i = 0; i < reports; ++i) script.ReplyStatus(1);
    BusyClaim claim(script);
    ASSERT_TRUE(MemOptWriteMemData(l, data.data(), count));
    ASSERT_EQ(script.Sent().size(), reports);
    EXPECT_EQ(script.Sent()[0][3], 15);
    EXPECT_EQ(script.Sent()[0][4], 0);
    EXPECT_EQ(script.Sent()[0][63], 59);
    if (reports == 2) {
      EXPECT_EQ(script.Sent()[1][3], 1);
      EXPECT_EQ(script.Sent()[1][4], 60);
    }
  }
}

TEST_F(CommandLayer, CombinedWriteReportCounts) {
  struct Case {
    uint32_t count;
    std::size_t reports;
    uint8_t wordsByte;
  };
  // The first report carries 56 data bytes and each later one 64, with a single reply read for all
  // of them; 1024 = 56 + 15 * 64 + 8 makes 17 reports, and its 256 words show as 0 in byte 7.
  for (const Case& c : {Case{56, 1, 14}, Case{57, 2, 14}, Case{120, 2, 30}, Case{1024, 17, 0}}) {
    ScriptedPort script;
    AdapterLink l(script);
    const std::vector<uint8_t> data = Counting(c.count);
    script.ReplyStatus(1);
    BusyClaim claim(script);
    ASSERT_TRUE(NewMemOptWriteMemData(l, 0x20000100, data.data(), c.count));
    ASSERT_EQ(script.Sent().size(), c.reports) << c.count;
    EXPECT_EQ(script.ReadLengths().size(), 1u);
    const Report& first = script.Sent()[0];
    EXPECT_EQ(GetU16(&first[0]), 0x8006);
    EXPECT_EQ(first[2], 3);
    EXPECT_EQ(GetU32(&first[3]), 0x20000100u);
    EXPECT_EQ(first[7], c.wordsByte);
    EXPECT_EQ(first[8], 0);
    if (c.reports > 1) {
      // A continuation report starts straight with data, so its byte 0 is data byte 56.
      EXPECT_EQ(script.Sent()[1][0], 56);
    }
  }
}

TEST_F(CommandLayer, StartAndEndOfTransferCarryPhaseAndAddress) {
  port.ReplyStatus(1);
  port.ReplyStatus(1);
  BusyClaim claim(port);
  // The start uses 0x8006 with byte 2 = 0 and the address at bytes 3-6; the end uses 0x0006 with
  // byte 2 = 2.
  ASSERT_TRUE(MemOptTransStartAddr(link, TransferDirection::kWrite, 0x20000004));
  ASSERT_TRUE(MemOptTransEndCmd(link, TransferDirection::kRead));
  EXPECT_EQ(GetU16(&port.Sent()[0][0]), 0x8006);
  EXPECT_EQ(port.Sent()[0][2], 0);
  EXPECT_EQ(GetU32(&port.Sent()[0][3]), 0x20000004u);
  EXPECT_EQ(GetU16(&port.Sent()[1][0]), 0x0006);
  EXPECT_EQ(port.Sent()[1][2], 2);
}

// A full-size report with only byte 0 set, queued as a stray or as an out-of-turn reply.
std::vector<uint8_t> StatusReply(uint8_t status) {
  std::vector<uint8_t> bytes(kReportSize, 0);
  bytes[0] = status;
  return bytes;
}

// The identification code at byte 0 and firmware major at byte 10, the offsets Identify reads.
std::vector<uint8_t> IdentifyReply(uint32_t idCode, uint16_t firmwareMajor) {
  std::vector<uint8_t> reply(kReportSize, 0);
  PutU32(&reply[0], idCode);
  PutU16(&reply[10], firmwareMajor);
  return reply;
}

// A reply later than the time-out is dropped before the next command goes out, so that command
// reads its own reply: here the late "success" must not pass for halt-reset's refusal.
TEST_F(CommandLayer, AReplyLaterThanTheTimeOutIsNotTakenForTheNextCommands) {
  port.ReplyTimeout();
  EXPECT_FALSE(ConnectTarget(link));
  EXPECT_EQ(link.LastFailure().Text(),
            "connect (0x8003): no reply within " + std::to_string(kReplyTimeoutMs) + " ms");
  port.Stray(StatusReply(1));  // connect's reply, after the time-out
  port.ReplyStatus(0);         // halt-reset's own
  EXPECT_FALSE(HaltReset(link));
  // No strays are left, which shows HaltReset drained the late reply before reading its own status
  // 0.
  EXPECT_EQ(port.StraysLeft(), 0u);
  EXPECT_EQ(link.LastFailure().Text(), "halt-reset (0x8002): adapter status 0");
  port.ReplyStatus(1);
  EXPECT_TRUE(HaltReset(link)) << "after a reply that came in time nothing is drained";
}

TEST_F(CommandLayer, ABusyFlagThatIsNeverReleasedFailsTheCommandUnsent) {
  // With claims refused, the command gives up before sending anything, and the message names the
  // 10000 ms wait.
  port.refuseClaims = true;
  EXPECT_FALSE(ConnectTarget(link));
  EXPECT_TRUE(port.Sent().empty());
  EXPECT_EQ(link.LastFailure().Text(),
            "connect (0x8003): busy flag not released by another exchange within 10000 ms");
}

TEST_F(CommandLayer, ReadRegValueGivesUpWhenTheTargetKeepsRunning) {
  // A target that keeps running fails the read after 5000 ms, with nothing sent and the output
  // left untouched.
  link.SetRunningWord(1);
  uint32_t value = 0x12345678;
  EXPECT_FALSE(ReadRegValue(link, 0, 16, &value));
  EXPECT_TRUE(port.Sent().empty());
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(link.LastFailure().Text(),
            "ReadRegValue (0x0005): the target still runs after 5000 ms");
}

// The register reply has no status byte: the adapter's refusal (a report of zeros) is caught
// where it cannot be register values, and accepted where it can.
TEST_F(CommandLayer, ReadRegValueRefusesAReplyOfZerosThatCoversPcOrXpsr) {
  struct Case {
    uint8_t first, count;
    bool accepted;
  };
  // A reply of zeros is refused whenever the range covers index 15 or 16 (0-15, 16-20, 15 alone);
  // 0-3 and 17-18 avoid both and are accepted.
  const Case cases[] = {
      {0, 16, false}, {16, 5, false}, {15, 1, false}, {0, 4, true}, {17, 2, true}};
  for (const Case& c : cases) {
    port.Reply(std::vector<uint8_t>(kReportSize, 0));
    uint32_t values[16] = {};
    EXPECT_EQ(ReadRegValue(link, c.first, c.count, values), c.accepted) << int{c.first};
    if (!c.accepted) {
      EXPECT_EQ(link.LastFailure().step, LinkStep::kReplyContent);
    }
  }
}

TEST_F(CommandLayer, IdentifyDropsWhatWaitsAndAsksAgainAfterAnImplausibleReply) {
  port.present = {0x7601};
  port.Stray(StatusReply(1));                // left by an earlier session: dropped at open
  port.Reply(StatusReply(1));                // a late status reply taken as identify's
  port.Stray(IdentifyReply(0x0BB11477, 2));  // the real reply, right behind it: drained
  port.Reply(IdentifyReply(0x0BB11477, 2));  // the answer to the second request
  EXPECT_EQ(Identify(link), 0x0BB11477u);
  // Two requests went out: the implausible status reply, taken as identify's, caused the second.
  EXPECT_EQ(port.Sent().size(), 2u);
  EXPECT_EQ(link.Identity().firmwareMajor, 2);
  EXPECT_FALSE(link.LastFailure().Failed());
}

TEST_F(CommandLayer, IdentifyNamesAReplyThatStaysImplausible) {
  port.present = {0x7601};
  port.Reply(IdentifyReply(0, 0));
  // Two implausible replies end the retries; Identify still returns the last code, 0xFFFFFFFF, and
  // the failure names both fields.
  port.Reply(IdentifyReply(0xFFFFFFFF, 3));
  EXPECT_EQ(Identify(link), 0xFFFFFFFFu);
  EXPECT_EQ(link.LastFailure().Text(),
            "identify (0x0001): implausible reply twice: identification code 0xFFFFFFFF, "
            "firmware major version 3");
}

TEST_F(CommandLayer, AnAdapterThatCannotBeOpenedSaysWhy) {
  // The port's open failure is passed on word for word; once it is cleared and no product is
  // present, the failure lists the products tried.
  port.openFailure = "cannot open /dev/hidraw7: Permission denied";
  EXPECT_EQ(Identify(link), kNoTarget);
  EXPECT_EQ(link.LastFailure().Text(), "open adapter: cannot open /dev/hidraw7: Permission denied");
  port.openFailure.clear();
  EXPECT_FALSE(link.OpenAdapter());
  EXPECT_EQ(link.LastFailure().Text(),
            "open adapter: no adapter found (products 0x7601, 0x5700, 0x5701)");
}

}  // namespace
}  // namespace nvkit::nvprobe
