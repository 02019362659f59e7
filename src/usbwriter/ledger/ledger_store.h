// The production ledger: which rolling values were handed out, to which station and device, and
// what became of them; and the production log, one row per device run. SQLite or PostgreSQL.
//
// A value is reserved in a transaction before its chip is programmed and settled afterwards
// (confirmed, failed); a value once reserved is never handed out again, whatever ends the run.
//
// Contract: not thread-safe (the rolling-code ledger serialises its workers). Every call throws
// SqlError when the database fails or cannot be reached; a call that finds the connection lost
// connects once more and tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "usbwriter/ledger/sql_connection.h"

namespace nvkit::usbwriter::ledger {

// Every value of the series up to the chip's width has been handed out.
class SeriesExhausted : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DeviceIdentity {
  std::string path;
  std::string serial;
};

// One row of the production log.
struct RunRecord {
  std::string at;  // UTC, ISO 8601, when the device's run ended
  std::string station;
  std::string chip;
  DeviceIdentity device;
  std::string imageName;
  std::string imageChecksum;
  int codeSecurity = 0;
  std::string series;        // empty: no rolling value
  std::string rollingValue;  // 16 hexadecimal digits, or empty
  bool success = false;
  std::string failingStep;  // the failing step's text, empty on success
  uint64_t durationMs = 0;
};

// One value the ledger handed out.
struct ValueRecord {
  std::string series;
  std::string value;  // 16 hexadecimal digits
  std::string state;  // reserved, confirmed, failed, void
  std::string station;
  DeviceIdentity device;
  std::string reservedAt;
  std::string settledAt;
  std::string note;
};

struct ReportFilter {
  std::optional<std::string> since;  // ISO date or time, UTC
  std::optional<std::string> station;
};

// What a series starts from and how far its values may go.
struct SeriesRule {
  std::string name;
  uint64_t start = 0;  // the settings file's Count: the next value moves up to it
  uint64_t step = 1;   // used when the series is new
  uint64_t max = 0;    // the largest value the chip holds
};

enum class VoidOutcome { kVoided, kUnknown, kConfirmed };

// The value as the ledger keeps it.
std::string LedgerValueText(uint64_t value);
// The current time as the ledger keeps it.
std::string LedgerTimeNow();

class LedgerStore {
 public:
  // Connects and creates or migrates the schema; throws SqlError.
  static std::unique_ptr<LedgerStore> Open(const std::string& url);
  std::string Where() const { return connection_->Where(); }

  // Reserves the series' next value for `device`; `beforeCommit` sees the value after it while
  // the reservation still holds the series (to keep the settings file's Count with it). Throws
  // SeriesExhausted when the next value is past `rule.max`.
  uint64_t Reserve(const SeriesRule& rule, const std::string& station,
                   const DeviceIdentity& device,
                   const std::function<void(uint64_t next)>& beforeCommit);
  // Records values that may be on chips without a device known (a journal of an older run):
  // reserved by `station`, so they are listed as pending and never handed out.
  void ReserveUnknown(const SeriesRule& rule, const std::vector<uint64_t>& values,
                      const std::string& station);
  // Settles the record's value (confirmed or failed) and adds the record to the production log.
  void Finish(const RunRecord& record);

  std::vector<std::string> SeriesNames();
  std::vector<ValueRecord> Values(const std::optional<std::string>& series, bool pendingOnly);
  VoidOutcome Void(const std::string& series, uint64_t value, const std::string& note);
  std::vector<RunRecord> Report(const ReportFilter& filter);

 private:
  explicit LedgerStore(std::unique_ptr<SqlConnection> connection);
  template <typename Work>
  auto Retrying(Work&& work);
  uint64_t NextValue(const SeriesRule& rule);

  std::unique_ptr<SqlConnection> connection_;
};

}  // namespace nvkit::usbwriter::ledger
