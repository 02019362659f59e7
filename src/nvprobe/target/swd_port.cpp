// The SW port's operations over the adapter's commands (memory ones in swd_memory.cpp).
#include "link/commands.h"
#include "target/not_implemented.h"
#include "target/port_failure.h"
#include "target/port_operations.h"
#include "target/register_cache.h"
#include "target/swd_memory.h"

namespace nvkit::nvprobe {
namespace {

// Unpacks the words after the PC in the adapter's register reply: xPSR, MSP, PSP, then one word
// whose bytes, from low to high, are PRIMASK, BASEPRI, FAULTMASK and CONTROL.
void PutSystemWords(RgARMCM* core, const uint32_t* words) {
  core->xpsr = words[0];
  core->msp = words[1];
  core->psp = words[2];
  core->primask = static_cast<uint8_t>(words[3]);
  core->basepri = static_cast<uint8_t>(words[3] >> 8);
  core->faultmask = static_cast<uint8_t>(words[3] >> 16);
  core->control = static_cast<uint8_t>(words[3] >> 24);
}

// One ReadRegValue per block of `mask` (FetchedMask's blocks): R0-R15, and the system words,
// with the PC in front of them when the first block was not read.
int GetArmRegs(PortHost& host, RgARMCM* core, RgARMFPU*, uint64_t mask) {
  AdapterLink& link = host.Link();
  constexpr uint8_t kPc = 15;
  // The low block is read only when every bit of kMaskLowWords is set; the high read then ignores
  // any bits shared with kMaskLowWords, so it happens only for a requested bit outside the low
  // block.
  const bool low = (mask & kMaskLowWords) == kMaskLowWords;
  const bool high = (mask & kMaskHighWords & ~(low ? kMaskLowWords : 0)) != 0;
  uint32_t words[5];  // PC, xPSR, MSP, PSP, the system word
  // With R0-R15 already read, the high read starts at xPSR and fills words[1..4]; otherwise it
  // starts at the PC and fills all five words, and the PC is taken from words[0].
  if ((low && !ReadRegValue(link, 0, kPc + 1, core->r)) ||
      (high && !ReadRegValue(link, low ? kAdapterRegXpsr : kPc, low ? 4 : 5,
                             low ? words + 1 : words))) {
    return ReportPortFailure(host, "SWD_GetARMRegs", "ReadRegValue");
  }
  if (high) {
    if (!low) core->r[kPc] = words[0];
    PutSystemWords(core, words + 1);
  }
  return 0;
}

// The mask is ignored: every core register is written in two WriteRegValue calls, R0-R14 and then
// six words from register 15.
int SetArmRegs(PortHost& host, const RgARMCM* core, const RgARMFPU*, uint64_t) {
  AdapterLink& link = host.Link();
  // The system-register bytes go in the reverse order of the read reply.
  const uint32_t system =
      static_cast<uint32_t>(core->control) | (static_cast<uint32_t>(core->faultmask) << 8) |
      (static_cast<uint32_t>(core->basepri) << 16) | (static_cast<uint32_t>(core->primask) << 24);
  // PC, xPSR, MSP, PSP, the packed system word and a trailing zero: six words starting at register
  // 15.
  const uint32_t tail[6] = {core->r[15], core->xpsr, core->msp, core->psp, system, 0};
  if (!WriteRegValue(link, 0, 15, core->r) || !WriteRegValue(link, 15, 6, tail)) {
    return ReportPortFailure(host, "SWD_SetARMRegs", "WriteRegValue");
  }
  return 0;
}

int SysCallExec(PortHost& host, const RgARMCM* registers, uint32_t timeoutMs) {
  AdapterLink& link = host.Link();
  // Clears the result word first, so a result left by an earlier call is not read back after this
  // one.
  link.SetResultWord(0);
  // Only R0-R3, R9, SP, LR, PC and xPSR are passed to the adapter for the call; the other fields
  // of `registers` are not sent.
  const RoutineRegisters call{registers->r[0],  registers->r[1],  registers->r[2],
                              registers->r[3],  registers->r[9],  registers->r[13],
                              registers->r[14], registers->r[15], registers->xpsr};
  if (!RunCommand(link, call, timeoutMs)) return ReportPortFailure(host, "SWD_SysCallExec", "RunCommand");
  return 0;
}

// Always returns 0, with the result word held by the link.
int SysCallRes(PortHost& host, uint32_t* result) {
  *result = host.Link().ResultWord();
  return 0;
}

}  // namespace

const PortOperations& SwdPortOperations() {
  // The entries are positional and must follow the member order of PortOperations.
  static const PortOperations table{
      Todo<"int SWD_ReadDP (BYTE adr, DWORD *val)", uint8_t, uint32_t*>,
      Todo<"int SWD_WriteDP (BYTE adr, DWORD val)", uint8_t, uint32_t>,
      Todo<"int SWD_ReadAP (BYTE adr, DWORD *val)", uint8_t, uint32_t*>,
      Todo<"int SWD_WriteAP (BYTE adr, DWORD val)", uint8_t, uint32_t>,
      SwdReadD32,
      SwdWriteD32,
      Todo<"int SWD_ReadD16 (DWORD adr, WORD *val)", uint32_t, uint16_t*>,
      Todo<"int SWD_WriteD16 (DWORD adr, WORD val)", uint32_t, uint16_t>,
      Todo<"int SWD_ReadD8 (DWORD adr, BYTE *val)", uint32_t, uint8_t*>,
      Todo<"int SWD_WriteD8 (DWORD adr, BYTE val)", uint32_t, uint8_t>,
      TodoBlock<"int SWD_ReadBlock (DWORD adr, BYTE *pB, DWORD nMany)", uint8_t*>,
      SwdWriteBlock,
      TodoBlock<"int SWD_VerifyBlock (DWORD adr, BYTE *pB, DWORD nMany)", uint8_t*>,
      SwdReadArmMem,
      SwdWriteArmMem,
      SwdVerifyArmMem,
      GetArmRegs,
      SetArmRegs,
      SysCallExec,
      SysCallRes,
  };
  return table;
}

}  // namespace nvkit::nvprobe
