// The JTAG port: the same twenty slots, none of them implemented.
#include <string>

#include "target/not_implemented.h"

namespace nvkit::nvprobe {

// Every stub in the table ends here. The message is the fixed prefix plus the stub's signature
// text, and the result is always kPortFailed.
int RefuseTodo(PortHost& host, const char* signature) {
  host.ShowMessageOk(std::string("Todo: \nImplement Function: ") + signature);
  return kPortFailed;
}

// A function-local static, built once on first use; the returned reference stays valid for the
// program's life. Entries fill PortOperations in member order, so position alone decides the slot:
// DP/AP accesses, 32/16/8-bit word accesses, block operations, memory operations, register read
// and write, routine run and result. The signature strings are only displayed. Their parameter
// types must match the slot's function pointer, or the table does not compile.
const PortOperations& JtagPortOperations() {
  static const PortOperations table{
      Todo<"int JTAG_ReadDP (BYTE adr, DWORD *val)", uint8_t, uint32_t*>,
      Todo<"int JTAG_WriteDP (BYTE adr, DWORD val)", uint8_t, uint32_t>,
      Todo<"int JTAG_ReadAP (BYTE adr, DWORD *val)", uint8_t, uint32_t*>,
      Todo<"int JTAG_WriteAP (BYTE adr, DWORD val)", uint8_t, uint32_t>,
      Todo<"int JTAG_ReadD32 (DWORD adr, DWORD *val)", uint32_t, uint32_t*>,
      Todo<"int JTAG_WriteD32 (DWORD adr, DWORD val)", uint32_t, uint32_t>,
      Todo<"int JTAG_ReadD16 (DWORD adr, WORD *val)", uint32_t, uint16_t*>,
      Todo<"int JTAG_WriteD16 (DWORD adr, WORD val)", uint32_t, uint16_t>,
      Todo<"int JTAG_ReadD8 (DWORD adr, BYTE *val)", uint32_t, uint8_t*>,
      Todo<"int JTAG_WriteD8 (DWORD adr, BYTE val)", uint32_t, uint8_t>,
      TodoBlock<"int JTAG_ReadBlock (DWORD adr, BYTE *pB, DWORD nMany)", uint8_t*>,
      TodoBlock<"int JTAG_WriteBlock (DWORD adr, BYTE *pB, DWORD nMany)", const uint8_t*>,
      TodoBlock<"int JTAG_VerifyBlock (DWORD adr, BYTE *pB, DWORD nMany)", uint8_t*>,
      TodoBytes<"int JTAG_ReadARMMem (DWORD *nAdr, BYTE *pB, DWORD nMany)", uint32_t*, uint8_t*>,
      TodoBytes<"int JTAG_WriteARMMem (DWORD *nAdr, BYTE *pB, DWORD nMany)", uint32_t*,
                const uint8_t*>,
      TodoBytes<"int JTAG_VerifyARMMem (DWORD *nAdr, BYTE *pB, DWORD nMany)", uint32_t*, uint8_t*>,
      TodoGetRegisters<"int JTAG_GetARMRegs (RgARMCM *regs, RgARMFPU *rfpu, U64 mask)">,
      TodoAction<"int JTAG_SetARMRegs (RgARMCM *regs, RgARMFPU *rfpu, U64 mask)", const RgARMCM*,
                 const RgARMFPU*, uint64_t>,
      TodoAction<"int JTAG_SysCallExec (RgARMCM *regs)", const RgARMCM*, uint32_t>,
      TodoResult<"int JTAG_SysCallRes (DWORD *rval)">,
  };
  return table;
}

}  // namespace nvkit::nvprobe
