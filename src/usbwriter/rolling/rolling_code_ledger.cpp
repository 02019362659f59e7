#include "usbwriter/rolling/rolling_code_ledger.h"

#include <fmt/format.h>

#include <filesystem>

#include "platform/file_text.h"
#include "platform/ini_profile.h"

namespace nvkit::usbwriter::rolling {

namespace {

constexpr std::string_view kSkipToKey = "skip-to=";

std::optional<std::string> JournalSkipTo(const std::string& text) {
  const std::size_t at = text.find(kSkipToKey);
  if (at == std::string::npos) return std::nullopt;
  std::string value = text.substr(at + kSkipToKey.size());
  value.erase(value.find_first_of("\r\n") == std::string::npos ? value.size()
                                                               : value.find_first_of("\r\n"));
  if (value.empty()) return std::nullopt;
  return value;
}

bool RemoveJournal(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return !std::filesystem::exists(path, ignored);
}

}  // namespace

std::string RollingCodeLedger::JournalPathFor(const std::string& settingsPath) {
  return settingsPath + ".pending";
}

RollingCodeLedger::RollingCodeLedger(std::string settingsPath, int chipType,
                                     RollingCodeSettings settings)
    : settingsPath_(std::move(settingsPath)), chipType_(chipType), settings_(std::move(settings)) {}

std::unique_ptr<RollingCodeLedger> RollingCodeLedger::Open(const std::string& settingsPath,
                                                           int chipType, std::string& notice,
                                                           std::string& error) {
  auto settings = ReadSettings(settingsPath);
  if (!settings) {
    error = fmt::format("{}: file: no rolling-code settings file", settingsPath);
    return nullptr;
  }
  const std::string journal = JournalPathFor(settingsPath);
  if (const auto text = platform::ReadWholeFile(journal)) {
    const auto skipTo = JournalSkipTo(*text);
    if (!skipTo) {
      error = fmt::format("{}: {}: unreadable; the values it guarded are unknown", journal,
                          kSkipToKey.substr(0, kSkipToKey.size() - 1));
      return nullptr;
    }
    if (!platform::IniWriteString(settingsPath, kSection, "Count", *skipTo) ||
        !RemoveJournal(journal)) {
      error = fmt::format("{}: Count: cannot save the value past an interrupted run", settingsPath);
      return nullptr;
    }
    notice = fmt::format(
        "Rolling code: a run ended before saving; values from {} up to {} may be on chips and "
        "are skipped, Count is now {}.",
        settings->count, *skipTo, *skipTo);
    settings->count = *skipTo;
  }
  return std::unique_ptr<RollingCodeLedger>(
      new RollingCodeLedger(settingsPath, chipType, std::move(*settings)));
}

std::string RollingCodeLedger::ValueAt(uint64_t index) const {
  if (index == 0) return settings_.count;
  const uint64_t step = ParseHexValue(settings_.step);
  const uint64_t extra = step * (index - 1);
  const std::string previous = fmt::format("{:x}", ParseHexValue(settings_.count) + extra);
  return AdvancedCount(previous, settings_.step, chipType_, settings_.wordLength);
}

bool RollingCodeLedger::WriteJournal(uint64_t skipTo) {
  const std::string text =
      fmt::format("; rolling-code values out on chips whose result is not saved yet\n{}{}\n",
                  kSkipToKey, ValueAt(skipTo));
  return platform::ReplaceFileContents(JournalPathFor(settingsPath_), text);
}

std::optional<Reservation> RollingCodeLedger::Reserve() {
  std::lock_guard lock(mutex_);
  const uint64_t index = nextIndex_;
  if (!WriteJournal(index + 1)) return std::nullopt;
  nextIndex_ = index + 1;
  outstanding_.insert(index);
  return Reservation{index, ValueAt(index)};
}

void RollingCodeLedger::SettleWhenIdle() {
  if (!outstanding_.empty()) return;
  nextIndex_ = committedUpTo_;
  RemoveJournal(JournalPathFor(settingsPath_));
}

bool RollingCodeLedger::Commit(const Reservation& reservation) {
  std::lock_guard lock(mutex_);
  outstanding_.erase(reservation.index);
  const uint64_t upTo = std::max(committedUpTo_, reservation.index + 1);
  if (!platform::IniWriteString(settingsPath_, kSection, "Count", ValueAt(upTo))) return false;
  committedUpTo_ = upTo;
  SettleWhenIdle();
  return true;
}

void RollingCodeLedger::Release(const Reservation& reservation) {
  std::lock_guard lock(mutex_);
  outstanding_.erase(reservation.index);
  SettleWhenIdle();
}

}  // namespace nvkit::usbwriter::rolling
