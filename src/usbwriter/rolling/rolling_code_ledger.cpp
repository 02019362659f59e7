/*
 * Gives out rolling-code values through a ledger store and records each run against the value it
 * used. Open reads and checks the settings, then finds the ledger URL and opens the store. It then
 * takes over any pending journal that an interrupted run left, before it returns a usable object.
 * Reserve gets a number from the store and copies the next Count into the settings file, and
 * Finish records the outcome for that reservation. Reserve and Finish lock the same mutex, and
 * both turn store failures into "ledger unavailable: " errors.
 */
#include "usbwriter/rolling/rolling_code_ledger.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/ledger/ledger_url.h"
#include "usbwriter/rolling/settings_check.h"

namespace nvkit::usbwriter::rolling {

namespace {

constexpr std::string_view kSkipToKey = "skip-to=";
constexpr std::string_view kUnavailable = "ledger unavailable: ";
// A journal guards the values of one run: more than this many is not a journal we wrote.
constexpr uint64_t kMostJournalValues = 1024;

// Takes the text after the first "skip-to=" up to the end of its line. The text must pass
// StrictHexValue; otherwise the journal counts as unreadable.
std::optional<std::string> JournalSkipTo(const std::string& text) {
  const std::size_t at = text.find(kSkipToKey);
  if (at == std::string::npos) return std::nullopt;
  std::string value = text.substr(at + kSkipToKey.size());
  value.erase(value.find_first_of("\r\n") == std::string::npos ? value.size()
                                                               : value.find_first_of("\r\n"));
  if (!StrictHexValue(value)) return std::nullopt;
  return value;
}

std::string HostName() {
  char name[256] = {};
  // One byte less than the buffer is passed, so the zeroed last byte keeps a cut-off name
  // terminated. A failed call or an empty name gives "station".
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

std::string LedgerUrlFor(const std::string& settingsPath, const RollingCodeSettings& settings,
                         const LedgerOptions& options) {
  // The URL comes first from the options. If the options give none, the settings' Ledger entry is
  // used, resolved against the settings file's folder. If that is empty too, the default for the
  // settings path is used.
  if (!options.url.empty()) return options.url;
  if (!settings.ledger.empty())
    return ledger::ResolvedLedgerUrl(settings.ledger, platform::ParentPath(settingsPath));
  return ledger::DefaultLedgerUrl(settingsPath);
}

}  // namespace

// Example: "/img/A.INI" keeps its journal at "/img/A.INI.pending".
std::string RollingCodeLedger::JournalPathFor(const std::string& settingsPath) {
  return settingsPath + ".pending";
}

// The series is named by the settings file's name alone, without its folder.
std::string RollingCodeLedger::SeriesOf(const std::string& settingsPath) {
  return platform::FileName(settingsPath);
}

RollingCodeLedger::RollingCodeLedger(std::string settingsPath, int chipType,
                                     RollingCodeSettings settings, LedgerOptions options,
                                     std::unique_ptr<ledger::LedgerStore> store)
    : settingsPath_(std::move(settingsPath)),
      chipType_(chipType),
      settings_(std::move(settings)),
      options_(std::move(options)),
      station_(options_.station.empty() ? HostName() : options_.station),
      store_(std::move(store)) {}

std::unique_ptr<RollingCodeLedger> RollingCodeLedger::Open(const std::string& settingsPath,
                                                           int chipType, std::string& notice,
                                                           std::string& error) {
  return Open(settingsPath, chipType, LedgerOptions{}, notice, error);
}

std::unique_ptr<RollingCodeLedger> RollingCodeLedger::Open(const std::string& settingsPath,
                                                           int chipType,
                                                           const LedgerOptions& options,
                                                           std::string& notice,
                                                           std::string& error) {
  // Each failure below returns nullptr with the reason in error. Only the journal takeover sets
  // notice.
  auto settings = ReadSettings(settingsPath);
  if (!settings) {
    error = fmt::format("{}: file: no rolling-code settings file", settingsPath);
    return nullptr;
  }
  if (auto problem = SettingsProblem(settingsPath, *settings, chipType)) {
    error = std::move(*problem);
    return nullptr;
  }
  const std::string url = LedgerUrlFor(settingsPath, *settings, options);
  if (auto problem = ledger::LedgerUrlProblem(url)) {
    error = fmt::format("{}: {}: {}", settingsPath, kLedgerKey, *problem);
    return nullptr;
  }
  std::unique_ptr<ledger::LedgerStore> store;
  try {
    store = ledger::LedgerStore::Open(url);
  } catch (const ledger::SqlError& failure) {
    error = std::string(kUnavailable) + failure.what();
    return nullptr;
  }
  std::unique_ptr<RollingCodeLedger> opened(new RollingCodeLedger(
      settingsPath, chipType, std::move(*settings), options, std::move(store)));
  // If the journal cannot be taken over, the opened ledger is discarded. No value is given out
  // while values from an earlier run are unaccounted for.
  if (!opened->TakeOverJournal(notice, error)) return nullptr;
  return opened;
}

ledger::SeriesRule RollingCodeLedger::Rule() const {
  ledger::SeriesRule rule;
  rule.name = SeriesOf(settingsPath_);
  // The rule is rebuilt from settings_ on each call, so after a journal takeover its start is the
  // skip-to value.
  rule.start = ParseHexValue(settings_.count);
  rule.step = ParseHexValue(settings_.step);
  rule.max = MaxValue(chipType_, settings_.wordLength);
  return rule;
}

bool RollingCodeLedger::TakeOverJournal(std::string& notice, std::string& error) {
  const std::string journal = JournalPathFor(settingsPath_);
  const auto text = platform::ReadWholeFile(journal);
  // No journal means there is nothing to recover.
  if (!text) return true;
  const auto skipTo = JournalSkipTo(*text);
  if (!skipTo) {
    error = fmt::format("{}: {}: unreadable; the values it guarded are unknown", journal,
                        kSkipToKey.substr(0, kSkipToKey.size() - 1));
    return false;
  }
  ledger::SeriesRule rule = Rule();
  const uint64_t end = ParseHexValue(*skipTo);
  std::vector<uint64_t> guarded;
  // The guarded values run from Count up to, but not including, skip-to, in steps, with at most
  // 1024 of them. Example: Count 10, step 1 and skip-to 13 guard 10, 11 and 12.
  for (uint64_t value = rule.start; value < end && guarded.size() < kMostJournalValues;
       value += rule.step)
    guarded.push_back(value);
  try {
    // The values are reserved as used by unknown chips before Count moves. If the store fails, the
    // journal and Count stay as they were, and the next Open tries again.
    store_->ReserveUnknown(rule, guarded, station_);
  } catch (const ledger::SqlError& failure) {
    error = std::string(kUnavailable) + failure.what();
    return false;
  }
  const std::string from = settings_.count;
  settings_.count = *skipTo;
  if (!platform::IniWriteString(settingsPath_, kSection, "Count", *skipTo)) {
    error = fmt::format("{}: Count: cannot save the value past an interrupted run", settingsPath_);
    return false;
  }
  std::error_code ignored;
  // Removal errors are ignored. A journal left behind would guard nothing at the next Open,
  // because Count already equals its skip-to value.
  std::filesystem::remove(journal, ignored);
  notice = fmt::format(
      "Rolling code: a run ended before saving; values from {} up to {} may be on chips and "
      "are kept out of use in the ledger (see usbwriter-cli ledger show --pending), Count is "
      "now {}.",
      from, *skipTo, *skipTo);
  return true;
}

std::optional<Reservation> RollingCodeLedger::Reserve(const ledger::DeviceIdentity& device,
                                                      std::string& error) {
  // The lock covers both the store call and the Count write, so two reservations on one object
  // cannot interleave.
  std::lock_guard lock(mutex_);
  Reservation reservation;
  reservation.device = device;
  reservation.startedMs = platform::TickCount64();
  try {
    // The callback gets the value after the reserved one and saves it as Count in the text form of
    // the chip type.
    reservation.number = store_->Reserve(Rule(), station_, device, [&](uint64_t next) {
      // The settings file follows the ledger; it is not the record, so a failed write is no
      // reason to give up the value.
      platform::IniWriteString(settingsPath_, kSection, "Count",
                               CountText(next, chipType_, settings_.wordLength));
    });
  } catch (const ledger::SeriesExhausted& exhausted) {
    // The store reports that the series is used up, and no value is reserved.
    error = fmt::format("rolling code used up: {}", exhausted.what());
    return std::nullopt;
  } catch (const ledger::SqlError& failure) {
    error = std::string(kUnavailable) + failure.what();
    return std::nullopt;
  }
  // value is the text to write into the image; number is what the ledger records.
  reservation.value = CountText(reservation.number, chipType_, settings_.wordLength);
  return reservation;
}

bool RollingCodeLedger::Finish(const Reservation& reservation, bool success,
                               const std::string& failingStep, std::string& error) {
  std::lock_guard lock(mutex_);
  ledger::RunRecord record;
  record.at = ledger::LedgerTimeNow();
  record.station = station_;
  // A chip name given in the options is used first. Otherwise the model from the chip type's table
  // record is used.
  record.chip = options_.chip.empty() ? std::string(chips::ChipTypeRecordOf(chipType_).model)
                                      : options_.chip;
  record.device = reservation.device;
  record.imageName = options_.imageName;
  record.imageChecksum = options_.imageChecksum;
  record.codeSecurity = options_.codeSecurity;
  record.series = SeriesOf(settingsPath_);
  record.rollingValue = ledger::LedgerValueText(reservation.number);
  record.success = success;
  // The failing step is kept only for runs that failed.
  record.failingStep = success ? std::string() : failingStep;
  // The duration runs from Reserve to this call, so it includes programming.
  record.durationMs = platform::TickCount64() - reservation.startedMs;
  try {
    store_->Finish(record);
  } catch (const ledger::SqlError& failure) {
    error = std::string(kUnavailable) + failure.what();
    return false;
  }
  return true;
}

}  // namespace nvkit::usbwriter::rolling
