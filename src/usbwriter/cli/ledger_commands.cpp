/*
 * Implements ledger show, ledger void and report. Each command finds its ledger through
 * LedgerUrlOf, then uses WithLedger to open it and run its query. WithLedger turns any SqlError
 * into a printed message and a failed exit. Input that can be checked without the ledger, namely
 * the value to void and the report's format and --since, is checked before the ledger is opened
 * and gives kExitBadInput. The series comes from the rolling-code settings file when one is named.
 */
#include "usbwriter/cli/ledger_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <regex>

#include "platform/paths.h"
#include "usbwriter/cli/cli_commands.h"
#include "usbwriter/cli/program_command.h"
#include "usbwriter/ledger/ledger_store.h"
#include "usbwriter/ledger/ledger_url.h"
#include "usbwriter/ledger/report_format.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/rolling/settings_check.h"

namespace nvkit::usbwriter::cli {

namespace {

// --ledger wins even when --rolling-code is also given. Otherwise an empty Ledger entry in the
// settings falls back to the default URL derived from the settings path, and any other entry is
// resolved against the settings file's directory.
std::optional<std::string> LedgerUrlOf(const LedgerChoice& choice, std::FILE* out) {
  if (!choice.ledger.empty()) return choice.ledger;
  if (choice.rollingCode.empty()) {
    fmt::print(out, "Name the ledger with --ledger URL or --rolling-code FILE\n");
    return std::nullopt;
  }
  const auto settings = rolling::ReadSettings(choice.rollingCode);
  if (!settings) {
    fmt::print(out, "{}: file: no rolling-code settings file\n", choice.rollingCode);
    return std::nullopt;
  }
  if (settings->ledger.empty()) return ledger::DefaultLedgerUrl(choice.rollingCode);
  return ledger::ResolvedLedgerUrl(settings->ledger,
                                   platform::ParentPath(choice.rollingCode));
}

std::unique_ptr<ledger::LedgerStore> OpenStore(const std::string& url, std::FILE* out) {
  try {
    return ledger::LedgerStore::Open(url);
  } catch (const ledger::SqlError& failure) {
    fmt::print(out, "ledger unavailable: {}\n", failure.what());
    return nullptr;
  }
}

// Gives nothing when no settings file is named; callers pass that on to the store as no series.
std::optional<std::string> SeriesOf(const LedgerChoice& choice) {
  if (choice.rollingCode.empty()) return std::nullopt;
  return rolling::RollingCodeLedger::SeriesOf(choice.rollingCode);
}

// The series `void` acts on: the settings file's, or the ledger's only one.
std::optional<std::string> SeriesToVoid(const LedgerChoice& choice, ledger::LedgerStore& store,
                                        std::FILE* out) {
  if (auto series = SeriesOf(choice)) return series;
  const std::vector<std::string> names = store.SeriesNames();
  if (names.size() == 1) return names.front();
  if (names.empty()) {
    fmt::print(out, "The ledger has handed out no values.\n");
    return std::nullopt;
  }
  fmt::print(out, "The ledger holds {} series; name the settings file with --rolling-code\n",
             names.size());
  return std::nullopt;
}

// Accepts a date alone, or a date followed by T or a space and HH:MM, with optional seconds, an
// optional fraction of 1 to 3 digits and an optional trailing Z.
bool IsDateOrTime(const std::string& text) {
  static const std::regex kForm(R"(\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?Z?)?)");
  return std::regex_match(text, kForm);
}

// Opens the chosen ledger and runs `query` on it; a ledger out of reach fails the command.
template <typename Query>
int WithLedger(const LedgerChoice& choice, std::FILE* out, Query&& query) {
  const auto url = LedgerUrlOf(choice, out);
  if (!url) return kExitBadInput;
  auto store = OpenStore(*url, out);
  if (!store) return kExitCommandFailed;
  try {
    return query(*store);
  } catch (const ledger::SqlError& failure) {
    fmt::print(out, "ledger unavailable: {}\n", failure.what());
    return kExitCommandFailed;
  }
}

}  // namespace

int LedgerShow(const LedgerShowOptions& options, std::FILE* out) {
  return WithLedger(options.choice, out, [&](ledger::LedgerStore& store) {
    const auto values = store.Values(SeriesOf(options.choice), options.pendingOnly);
    if (values.empty()) {
      fmt::print(out, "{}", options.pendingOnly ? "No value is reserved without a result.\n"
                                          : "No value has been handed out.\n");
      return kExitOk;
    }
    fmt::print(out, "{}", ledger::FormatValues(values));
    return kExitOk;
  });
}

int LedgerVoid(const LedgerVoidOptions& options, std::FILE* out) {
  // Parsed before the ledger is opened, so a malformed value never reaches the store.
  const auto value = rolling::StrictHexValue(options.value);
  if (!value) {
    fmt::print(out, "VALUE: \"{}\" is not a hexadecimal number of up to 16 digits\n",
               options.value);
    return kExitBadInput;
  }
  return WithLedger(options.choice, out, [&](ledger::LedgerStore& store) {
    const auto series = SeriesToVoid(options.choice, store, out);
    if (!series) return kExitBadInput;
    const std::string text = ledger::LedgerValueText(*value);
    // kVoided succeeds and kConfirmed refuses. kUnknown, and any value the switch does not name,
    // falls through to the "not handed out" failure below.
    switch (store.Void(*series, *value, options.note)) {
      case ledger::VoidOutcome::kVoided:
        fmt::print(out, "{} {}: void; it stays out of use.\n", *series, text);
        return kExitOk;
      case ledger::VoidOutcome::kConfirmed:
        fmt::print(out, "{} {}: confirmed on a chip; not voided.\n", *series, text);
        return kExitCommandFailed;
      case ledger::VoidOutcome::kUnknown:
        break;
    }
    fmt::print(out, "{} {}: not handed out by this ledger.\n", *series, text);
    return kExitCommandFailed;
  });
}

int Report(const ReportOptions& options, std::FILE* out) {
  const auto format = ledger::ReportFormatNamed(options.format);
  if (!format) {
    fmt::print(out, "--format: \"{}\" is not table, csv or json\n", options.format);
    return kExitBadInput;
  }
  if (!options.since.empty() && !IsDateOrTime(options.since)) {
    fmt::print(out, "--since: \"{}\" is not a date (YYYY-MM-DD) or time (YYYY-MM-DDTHH:MM:SS, "
                    "UTC)\n",
               options.since);
    return kExitBadInput;
  }
  return WithLedger(options.choice, out, [&](ledger::LedgerStore& store) {
    // Normalizes --since to the T form without a trailing Z: "YYYY-MM-DD HH:MM:SSZ" becomes
    // "YYYY-MM-DDTHH:MM:SS", and a date alone passes through unchanged. An empty --station adds no
    // station filter.
    ledger::ReportFilter filter;
    if (!options.since.empty()) {
      filter.since = options.since;
      std::replace(filter.since->begin(), filter.since->end(), ' ', 'T');
      if (filter.since->back() == 'Z') filter.since->pop_back();
    }
    if (!options.station.empty()) filter.station = options.station;
    fmt::print(out, "{}", ledger::FormatReport(store.Report(filter), *format));
    return kExitOk;
  });
}

}  // namespace nvkit::usbwriter::cli
