// Every 8051 adapter command over the real virtual HID bus, byte for byte as the driver reads it.
#include <numeric>

#include "nvkit/fixtures_paths.h"
#include "probe51_fixture.h"

namespace nvkit::sim::testing {
namespace {

TEST_F(Probe51Test, AdapterInformationCarriesVersionsChipIdAndCustomerCode) {
  const auto reply = Client().AdapterInfo();
  ASSERT_TRUE(reply);
  // The layout is four fixed bytes, then the big-endian firmware major at bytes 4 to 5, the minor
  // at byte 6, the big-endian chip ID at bytes 8 to 11, the customer code at bytes 16 to 31 and
  // the hardware version at byte 32.
  const Report51& r = *reply;
  EXPECT_EQ((std::vector<uint8_t>{r[0], r[1], r[2], r[3]}),
            (std::vector<uint8_t>{0xDE, 0xCE, 0xF0, 0x10}));
  EXPECT_EQ(r[4] << 8 | r[5], 1);  // firmware major
  EXPECT_EQ(r[6], 0);              // minor
  EXPECT_EQ(r[8] << 24 | r[9] << 16 | r[10] << 8 | r[11], 0x5120);
  EXPECT_TRUE(std::all_of(r.begin() + 16, r.begin() + 32, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(r[32], 1);  // hardware version
  // Exactly one reply answers the request.
  EXPECT_TRUE(Client().NoStrayReply());
}

class CustomerPart : public Probe51Test {
 protected:
  static Probe51Setup ChipSetup() {
    Probe51Setup setup;
    setup.probe.chipId = 0x5C04;
    // The sixteen customer-code bytes count up from 0xA0: 0xA0, 0xA1, up to 0xAF.
    std::iota(setup.probe.customerCode.begin(), setup.probe.customerCode.end(), uint8_t{0xA0});
    setup.probe.firmwareMajor = 0x0203;
    setup.probe.firmwareMinor = 7;
    setup.probe.hardwareVersion = 9;
    return setup;
  }
  // The fixture hands its own setup to the base constructor, so the probe starts with this
  // identity.
  CustomerPart() : Probe51Test(ChipSetup()) {}
};

TEST_F(CustomerPart, AdapterInformationCarriesTheConfiguredIdentity) {
  const auto reply = Client().AdapterInfo();
  ASSERT_TRUE(reply);
  const Report51& r = *reply;
  EXPECT_EQ(r[4] << 8 | r[5], 0x0203);
  EXPECT_EQ(r[6], 7);
  EXPECT_EQ(r[8] << 24 | r[9] << 16 | r[10] << 8 | r[11], 0x5C04);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(r[16 + i], 0xA0 + i);
  EXPECT_EQ(r[32], 9);
  // The status reply carries the chip ID and the firmware version too.
  const Report51 status = Status();
  // In the status reply the chip ID sits big-endian at bytes 4 to 7, and the firmware major and
  // minor sit at bytes 40 to 42.
  EXPECT_EQ(status[4] << 24 | status[5] << 16 | status[6] << 8 | status[7], 0x5C04);
  EXPECT_EQ(status[40] << 8 | status[41], 0x0203);
  EXPECT_EQ(status[42], 7);
}

TEST_F(Probe51Test, RepliesEchoPrefixAndCodeByte) {
  ASSERT_TRUE(Client().Send(code51::kDisconnect));
  const auto reply = Client().ReceiveOne(1000);
  ASSERT_TRUE(reply);
  // This prefix differs from the adapter-information reply's first four bytes. Byte 3 carries
  // 0x10, the value that Command returns for success throughout these tests.
  EXPECT_EQ((std::vector<uint8_t>{(*reply)[0], (*reply)[1], (*reply)[2], (*reply)[3]}),
            (std::vector<uint8_t>{0x1F, 0x73, 0xB5, 0x10}));
}

TEST_F(Probe51Test, ConnectWithAndWithoutPayloadHaltsTheChip) {
  Target().Run();
  EXPECT_EQ(Client().Command(code51::kConnect), 0x10);
  EXPECT_FALSE(Target().Running());
  const std::vector<uint8_t> payload = {0x5A, 0xA5, 0x01, 0x02};
  // The connect payload is accepted and still answered with 0x10.
  EXPECT_EQ(Client().Command(code51::kConnect, payload), 0x10);
}

TEST_F(Probe51Test, UnknownCommandIsAnsweredWithFailureAndForeignReportsNotAtAll) {
  // A well-formed report with an unknown code gets an answer with 0x80.
  EXPECT_EQ(Client().Command(0xEE00), 0x80);
  // Reports whose leading bytes do not match what the adapter expects get no reply at all, for
  // either of the two patterns.
  ASSERT_TRUE(Client().SendRaw(Report51{0x12, 0x34, 0xB9, 0x00}));
  EXPECT_TRUE(Client().NoStrayReply(200));
  ASSERT_TRUE(Client().SendRaw(Report51{0xDE, 0xCE, 0x12, 0x00}));
  EXPECT_TRUE(Client().NoStrayReply(200));
}

TEST_F(Probe51Test, RunHaltStepAndStatusFollowTheChip) {
  LoadProgram(NVKIT_FIXTURE_MCS51_COUNTER);
  // In status byte 3, 0x11 means halted and 0x10 means running.
  EXPECT_EQ(Status()[3], 0x11);
  EXPECT_EQ(StatusPc(Status()), 0x0000);
  ASSERT_EQ(Client().Command(code51::kStep), 0x10);
  const uint16_t afterStep = StatusPc(Status());
  EXPECT_NE(afterStep, 0x0000);  // the reset vector's LJMP went somewhere
  ASSERT_EQ(Client().Command(code51::kRun), 0x10);
  EXPECT_EQ(Status()[3], 0x10);
  RunPast(100000);
  ASSERT_EQ(Client().Command(code51::kHalt), 0x10);
  const Report51 halted = Status();
  EXPECT_EQ(halted[3], 0x11);
  EXPECT_GT(Target().InstructionCount(), 1u);
  // The counter in data memory moved while it ran.
  std::vector<uint8_t> data(0x10);
  // Reads sixteen bytes of data memory from 0x08. At least one of them must have left zero.
  ASSERT_TRUE(Client().Read(code51::kReadData, 0x08, data));
  EXPECT_TRUE(std::any_of(data.begin(), data.end(), [](uint8_t b) { return b != 0; }));
}

TEST_F(Probe51Test, StatusReplyCarriesTheRegisterImage) {
  Target().WithCore([](mcs51::Mcs51Core& core) {
    core.pc = 0x1234;
    core.SetSp(0x5F);
    // PSW 0x08 selects register bank 1, so R0 to R7 are idata 0x08 to 0x0F.
    core.SetPsw(0x08);  // bank 1
    core.SetB(0x42);
    // ACC 0x03 has two set bits, so the parity flag stays clear and PSW reads back exactly 0x08.
    core.SetA(0x03);  // even parity
    core.SetDptr(0xBEEF);
    for (uint8_t n = 0; n < 8; ++n) core.idata[0x08 + n] = static_cast<uint8_t>(0x70 + n);
    core.WriteDirect(mcs51::kP1, 0x5A);
  });
  const Report51 s = Status();
  EXPECT_EQ(StatusPc(s), 0x1234);
  // In the register image, SP, PSW, B and ACC sit at bytes 10 to 13, DPTR low then high at 14 to
  // 15, P1 at 17, and the current bank's R0 to R7 at 24 to 31.
  EXPECT_EQ((std::vector<uint8_t>{s[10], s[11], s[12], s[13]}),
            (std::vector<uint8_t>{0x5F, 0x08, 0x42, 0x03}));  // SP, PSW, B, ACC
  EXPECT_EQ(s[14], 0xEF);                                     // DPL
  EXPECT_EQ(s[15], 0xBE);                                     // DPH
  EXPECT_EQ(s[17], 0x5A);                                     // extra byte 1: P1
  for (uint8_t n = 0; n < 8; ++n) EXPECT_EQ(s[24 + n], 0x70 + n) << "R" << int{n};
}

TEST_F(Probe51Test, RegisterBlockWriteSetsPcAloneOrEverything) {
  // The first byte counts the bytes after the four-byte head: 2 means the PC alone, big-endian.
  const std::vector<uint8_t> pcOnly = {2, 0x01, 0x00, 0, 0x0A, 0xBC};
  ASSERT_TRUE(Client().Exchange(code51::kWriteSfr, pcOnly, {0x10}));
  EXPECT_EQ(StatusPc(Status()), 0x0ABC);

  // A count of 31 covers 2 PC bytes, SP, PSW, B and ACC, DPL and DPH, 8 extra bytes, and the 15
  // bytes appended below.
  std::vector<uint8_t> block = {31,   0x01, 0x00, 0,    0x02, 0x34,  // PC
                                0x60, 0x10, 0x99, 0x81,              // SP, PSW (bank 2), B, ACC
                                0x11, 0x22,                          // DPL, DPH
                                0,    0,    0,    0,    0,    0,    0, 0};  // extra bytes
  for (uint8_t n = 0; n < 15; ++n) block.push_back(static_cast<uint8_t>(0xC0 + n));
  ASSERT_TRUE(Client().Exchange(code51::kWriteSfr, block, {0x10}));
  Target().WithCore([](mcs51::Mcs51Core& core) {
    EXPECT_EQ(core.pc, 0x0234);
    EXPECT_EQ(core.Sp(), 0x60);
    // PSW 0x10 selects bank 2. The parity bit follows ACC rather than the block, so it is masked
    // out.
    EXPECT_EQ(core.Psw() & ~mcs51::kPswP, 0x10);
    EXPECT_EQ(core.B(), 0x99);
    EXPECT_EQ(core.A(), 0x81);
    EXPECT_EQ(core.Dptr(), 0x2211);
    // Bank 2 puts R0 to R7 at idata 0x10 to 0x17. Only the first eight appended bytes are checked.
    for (uint8_t n = 0; n < 8; ++n) EXPECT_EQ(core.idata[0x10 + n], 0xC0 + n);
  });
  // Any other length is refused.
  const std::vector<uint8_t> odd = {5, 0x01, 0x00, 0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(Client().Send(code51::kWriteSfr, odd));
  // A count of 5 is refused with status 0x8F.
  EXPECT_EQ(Client().ReceiveOne(1000).value_or(Report51{})[3], 0x8F);
}

TEST_F(Probe51Test, ResetHaltsAtZeroWithPowerOnSfrs) {
  Target().WithCore([](mcs51::Mcs51Core& core) {
    core.pc = 0x0100;
    core.SetSp(0x70);
    core.idata[0x30] = 0x77;
  });
  Target().Run();
  EXPECT_EQ(Client().Command(code51::kReset), 0x10);
  EXPECT_FALSE(Target().Running());
  const Report51 s = Status();
  EXPECT_EQ(StatusPc(s), 0x0000);
  // Reset restores SP to 0x07, the 8051's power-on value.
  EXPECT_EQ(s[10], 0x07);  // SP
  std::vector<uint8_t> cell(1);
  ASSERT_TRUE(Client().Read(code51::kReadData, 0x30, cell));
  EXPECT_EQ(cell[0], 0x77);  // data memory survives a reset
}

class FailingReset : public Probe51Test {
 protected:
  static Probe51Setup ChipSetup() {
    Probe51Setup setup;
    setup.probe.failReset = true;
    return setup;
  }
  FailingReset() : Probe51Test(ChipSetup()) {}
};

TEST_F(FailingReset, ResetIsAnsweredWithTheResetFailureStatus) {
  // With failReset set, the reset reply carries 0x81 instead of 0x10.
  const auto reply = Client().Exchange(code51::kReset, {}, {0x10, 0x81});
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x81);
}

TEST_F(Probe51Test, BreakpointStopsTheRunAndTheLimitIsReported) {
  LoadProgram(NVKIT_FIXTURE_MCS51_COUNTER);
  // Run well past the start-up code into main's loop, then break on the instruction the core is
  // at: a halt right after the run could land in start-up code that never runs again.
  ASSERT_EQ(Client().Command(code51::kRun), 0x10);
  RunPast(100000);
  ASSERT_EQ(Client().Command(code51::kHalt), 0x10);
  const uint16_t loop = StatusPc(Status());
  ASSERT_EQ(Client().Command(code51::kSetBreakpoint, AddressFields(loop)), 0x10);
  // The run first moves off the breakpoint the core is standing on, so it halts only when the loop
  // comes back round.
  ASSERT_EQ(Client().Command(code51::kRun), 0x10);  // passes over the breakpoint it stands on
  Report51 status{};
  // Polls up to 1000 times while byte 3 still says running.
  for (int polls = 0; polls < 1000 && (status = Status())[3] == 0x10; ++polls) {
  }
  EXPECT_EQ(status[3], 0x11);
  EXPECT_EQ(StatusPc(status), loop);
  // Removing the breakpoint frees its slot, leaving all four for the check below.
  ASSERT_EQ(Client().Command(code51::kRemoveBreakpoint, AddressFields(loop)), 0x10);
  EXPECT_EQ(Target().BreakpointCount(), 0u);

  // Four breakpoints fit; the fifth is refused with the limit in byte 4.
  for (uint16_t address = 0x100; address < 0x104; ++address)
    ASSERT_EQ(Client().Command(code51::kSetBreakpoint, AddressFields(address)), 0x10);
  const auto refusal = Client().Exchange(code51::kSetBreakpoint, AddressFields(0x200), {0x80});
  ASSERT_TRUE(refusal);
  // Byte 4 of the refusal carries the limit, and the refused breakpoint takes no slot.
  EXPECT_EQ((*refusal)[4], 4);
  EXPECT_EQ(Target().BreakpointCount(), 4u);
}

class TwoBreakpointChip : public Probe51Test {
 protected:
  static Probe51Setup ChipSetup() {
    Probe51Setup setup;
    // The limit is a target setting, not a probe one.
    setup.target.breakpointLimit = 2;
    return setup;
  }
  TwoBreakpointChip() : Probe51Test(ChipSetup()) {}
};

TEST_F(TwoBreakpointChip, LimitIsConfigurable) {
  ASSERT_EQ(Client().Command(code51::kSetBreakpoint, AddressFields(0x10)), 0x10);
  ASSERT_EQ(Client().Command(code51::kSetBreakpoint, AddressFields(0x20)), 0x10);
  // Setting one already set again takes no new slot.
  ASSERT_EQ(Client().Command(code51::kSetBreakpoint, AddressFields(0x20)), 0x10);
  const auto refusal = Client().Exchange(code51::kSetBreakpoint, AddressFields(0x30), {0x80});
  ASSERT_TRUE(refusal);
  // Only the two distinct addresses count against the limit of 2, so the third address is refused
  // with 2 in byte 4.
  EXPECT_EQ((*refusal)[4], 2);
}

}  // namespace
}  // namespace nvkit::sim::testing
