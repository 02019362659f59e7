// Hands out rolling-code values so that no value reaches two chips: not when the program is
// killed mid-run, not when several processes or stations program at once, not when a chip fails
// after it may already hold its value.
//
// How: the values live in a ledger database (ledger/ledger_store.h), SQLite beside the settings
// file unless the settings' Ledger= key or the caller names another (PostgreSQL for a line of
// stations). Each chip's value is reserved in a transaction before the chip is programmed, then
// confirmed or marked failed with a row of the production log; a value once reserved is never
// handed out again. The settings file's Count follows the ledger's next value, so tools that
// read the file keep working, and gives the start value and step of a new ledger. A journal of
// the older file-only scheme ("<settings>.pending") is taken over once: the values it guarded are
// entered as reserved and skipped.
//
// Contract: one ledger per run; its methods may be called from several programming workers at
// once (they are serialised).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "usbwriter/ledger/ledger_store.h"
#include "usbwriter/rolling/rolling_code.h"

namespace nvkit::usbwriter::rolling {

// What a run tells the ledger about itself, for the production log.
struct LedgerOptions {
  std::string url;      // empty: the settings' Ledger= key, else an SQLite file beside them
  std::string station;  // empty: the host name
  std::string chip;     // the model name chosen; empty: the chip type's
  std::string imageName;
  std::string imageChecksum;
  int codeSecurity = 0;
};

struct Reservation {
  uint64_t number = 0;
  std::string value;  // the Count text for this chip
  ledger::DeviceIdentity device;
  uint64_t startedMs = 0;  // tick count when the value was reserved
};

class RollingCodeLedger {
 public:
  // Reads and checks the settings, connects to the ledger and takes over an old journal
  // (described in `notice`). Nothing, with the reason in `error`, when the settings are missing
  // or refused, or the ledger cannot be reached ("ledger unavailable: ...").
  static std::unique_ptr<RollingCodeLedger> Open(const std::string& settingsPath, int chipType,
                                                 const LedgerOptions& options,
                                                 std::string& notice, std::string& error);
  static std::unique_ptr<RollingCodeLedger> Open(const std::string& settingsPath, int chipType,
                                                 std::string& notice, std::string& error);

  static std::string JournalPathFor(const std::string& settingsPath);
  // The series of a settings file in the ledger: the file's name.
  static std::string SeriesOf(const std::string& settingsPath);
  const RollingCodeSettings& Settings() const { return settings_; }
  const std::string& Station() const { return station_; }

  // The value for the chip at `device`, reserved before the chip is programmed; nothing, with
  // "ledger unavailable: ..." or "rolling code used up: ..." in `error`, else.
  std::optional<Reservation> Reserve(const ledger::DeviceIdentity& device, std::string& error);
  // The chip's result: its value confirmed (programmed and verified) or failed, never handed out
  // again either way, and the device's row in the production log. False with the reason in
  // `error` when the ledger cannot record it (the value then stays reserved).
  bool Finish(const Reservation& reservation, bool success, const std::string& failingStep,
              std::string& error);

 private:
  RollingCodeLedger(std::string settingsPath, int chipType, RollingCodeSettings settings,
                    LedgerOptions options, std::unique_ptr<ledger::LedgerStore> store);
  ledger::SeriesRule Rule() const;
  bool TakeOverJournal(std::string& notice, std::string& error);

  std::string settingsPath_;
  int chipType_;
  RollingCodeSettings settings_;
  LedgerOptions options_;
  std::string station_;
  std::unique_ptr<ledger::LedgerStore> store_;
  std::mutex mutex_;
};

}  // namespace nvkit::usbwriter::rolling
