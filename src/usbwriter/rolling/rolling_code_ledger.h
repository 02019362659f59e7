// Hands out rolling-code values so that no value reaches two chips, even when the program is
// killed between programming a chip and saving the advanced Count.
//
// How: before a value is handed out, a journal beside the settings file ("<settings>.pending",
// replaced atomically) records the Count that lies past every value handed out so far. After a
// chip is programmed and verified, the settings file's Count moves past its value (the settings
// file is also replaced atomically); once no value is out, the journal is removed. A journal
// found at the next start means a run ended while values were out: Count moves to the journal's
// value, skipping values that may be on chips, and the caller is told. A value whose chip failed
// goes to the next chip, as long as no later value is out.
//
// Contract: one ledger per settings file at a time; its methods may be called from several
// programming workers at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "usbwriter/rolling/rolling_code.h"

namespace nvkit::usbwriter::rolling {

struct Reservation {
  uint64_t index = 0;  // position after the Count the ledger opened with
  std::string value;   // the Count text for this chip
};

class RollingCodeLedger {
 public:
  // Reads the settings; settles a journal left by an interrupted run first and describes that
  // in `notice`. Nothing, with the reason in `error`, when the settings file is missing or the
  // journal cannot be settled.
  static std::unique_ptr<RollingCodeLedger> Open(const std::string& settingsPath, int chipType,
                                                 std::string& notice, std::string& error);

  static std::string JournalPathFor(const std::string& settingsPath);
  const RollingCodeSettings& Settings() const { return settings_; }

  // The value for the next chip, recorded in the journal first; nothing when the journal cannot
  // be written (the chip must then not be programmed with a value).
  std::optional<Reservation> Reserve();
  // The chip that got the reservation is programmed and verified: Count moves past its value.
  // False when the settings file cannot be written (the journal then keeps the value skipped).
  bool Commit(const Reservation& reservation);
  // The chip that got the reservation failed; its value may go to the next chip.
  void Release(const Reservation& reservation);

 private:
  RollingCodeLedger(std::string settingsPath, int chipType, RollingCodeSettings settings);
  std::string ValueAt(uint64_t index) const;
  bool WriteJournal(uint64_t skipTo);
  void SettleWhenIdle();

  std::string settingsPath_;
  int chipType_;
  RollingCodeSettings settings_;
  std::mutex mutex_;
  uint64_t nextIndex_ = 0;
  uint64_t committedUpTo_ = 0;  // Count in the settings file = ValueAt(committedUpTo_)
  std::set<uint64_t> outstanding_;
};

}  // namespace nvkit::usbwriter::rolling
