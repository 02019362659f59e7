// vFlashErase / vFlashWrite / vFlashDone: GDB's `load` into flash, carried out by the driver's
// flash download when GDB says it is done; the core is then reset and halted, so nothing of
// the flash algorithm's run is left in its registers.
#pragma once

#include <string>
#include <string_view>

#include "gdbserver/flash_staging.h"
#include "ide/ide_session.h"

namespace nvkit::host::gdb {

struct FlashOutcome {
  uint64_t bytes = 0;
  double seconds = 0;
};

class FlashPackets {
 public:
  FlashPackets(IdeSession& session, std::vector<FlashBlocks> regions)
      : session_(session), staging_(std::move(regions)) {}

  // The reply to a packet starting with vFlash.
  std::string Handle(std::string_view packet);
  // Forgets requests not yet carried out (the client went away mid-load).
  void Clear() { staging_.Clear(); }
  // The last download's size and duration.
  const FlashOutcome& LastDownload() const { return last_; }

 private:
  std::string Done();

  IdeSession& session_;
  FlashStaging staging_;
  FlashOutcome last_;
};

}  // namespace nvkit::host::gdb
