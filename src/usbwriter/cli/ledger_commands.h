// usbwriter-cli ledger show / ledger void / report: what the rolling-code ledger handed out and
// the production log, read from the ledger a settings file uses or one named by its URL.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace nvkit::usbwriter::cli {

// Which ledger: the one named by `ledger`, else the one the settings file uses.
struct LedgerChoice {
  std::string ledger;       // sqlite:PATH or postgresql://...
  std::string rollingCode;  // settings file: its ledger and its series
};

struct LedgerShowOptions {
  LedgerChoice choice;
  bool pendingOnly = false;
};

struct LedgerVoidOptions {
  LedgerChoice choice;
  std::string value;  // hexadecimal
  std::string note;
};

struct ReportOptions {
  LedgerChoice choice;
  std::string since;    // empty: from the start
  std::string station;  // empty: every station
  std::string format = "table";
};

// Lists the values handed out (only those reserved and never settled with `pendingOnly`).
int LedgerShow(const LedgerShowOptions& options, std::FILE* out);
// Records that a reserved or failed value is given up for good (never handed out either way).
int LedgerVoid(const LedgerVoidOptions& options, std::FILE* out);
// The production log, one row per device run.
int Report(const ReportOptions& options, std::FILE* out);

}  // namespace nvkit::usbwriter::cli
