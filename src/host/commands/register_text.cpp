/*
 * Prints the PC and xPSR read through the session, and prints neither line when either read fails.
 */
#include "commands/register_text.h"

#include <fmt/format.h>

namespace nvkit::host {
namespace {

constexpr uint32_t kXpsrIndex = 16;

}  // namespace

int PrintPcAndXpsr(IdeSession& session) {
  uint32_t pc = 0;
  uint32_t xpsr = 0;
  // Both reads finish before anything is printed, so a failure never leaves one line behind.
  if (!session.ReadRegister(AG_REG_PC, pc) || !session.ReadRegister(kXpsrIndex, xpsr)) {
    fmt::print(stderr, "nvdebug: the driver refused to read the registers\n");
    return 1;
  }
  fmt::print("PC: 0x{:08X}\nxPSR: 0x{:08X}\n", pc, xpsr);
  return 0;
}

}  // namespace nvkit::host
