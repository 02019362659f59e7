/*
 * Keeps the rolling-value ledger and the production log on an SqlConnection. Open connects and
 * prepares the schema. Reserve and ReserveUnknown hand out or record values inside write
 * transactions, and both go through NextValue, which creates the series row on first use and reads
 * it with the connection's locking suffix. Finish settles a reserved value and appends the log
 * row; the read calls list series, values and runs. Each public call goes through Retrying, which
 * reconnects and repeats the work once on a lost connection.
 */
#include "usbwriter/ledger/ledger_store.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "usbwriter/ledger/ledger_schema.h"
#include "usbwriter/ledger/ledger_url.h"

namespace nvkit::usbwriter::ledger {

namespace {

// A series whose next value lies past every value of 64 bits.
constexpr std::string_view kPastTheEnd = "past-the-end";

// Parses the 16-digit hex text; NULL reads as 0.
uint64_t ValueOf(const SqlValue& text) {
  return text ? std::stoull(*text, nullptr, 16) : 0;
}

std::string Text(const SqlValue& value) { return value.value_or(""); }

// An empty string is stored as NULL, so optional columns stay NULL rather than ''.
SqlValue OrNull(const std::string& text) {
  return text.empty() ? SqlValue{} : SqlValue{text};
}

// Column order must match the SELECT in Values.
ValueRecord ValueRecordOf(const SqlRow& row) {
  return ValueRecord{Text(row[0]), Text(row[1]), Text(row[2]), Text(row[3]),
                     DeviceIdentity{Text(row[4]), Text(row[5])}, Text(row[6]), Text(row[7]),
                     Text(row[8])};
}

// Column order must match the SELECT in Report; only a result of "ok" means success, and a NULL
// code_security or duration reads as 0.
RunRecord RunRecordOf(const SqlRow& row) {
  RunRecord record;
  record.at = Text(row[0]);
  record.station = Text(row[1]);
  record.chip = Text(row[2]);
  record.device = DeviceIdentity{Text(row[3]), Text(row[4])};
  record.imageName = Text(row[5]);
  record.imageChecksum = Text(row[6]);
  record.codeSecurity = std::stoi(row[7].value_or("0"));
  record.series = Text(row[8]);
  record.rollingValue = Text(row[9]);
  record.success = Text(row[10]) == "ok";
  record.failingStep = Text(row[11]);
  record.durationMs = std::stoull(row[12].value_or("0"));
  return record;
}

}  // namespace

// Zero-padded lower-case hex, so 255 gives 00000000000000ff; the fixed width keeps text order
// equal to number order.
std::string LedgerValueText(uint64_t value) { return fmt::format("{:016x}", value); }

// Milliseconds since the epoch written as UTC with a trailing Z; the fixed-width fields keep text
// order equal to time order.
std::string LedgerTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     static_cast<int>(ms % 1000));
}

LedgerStore::LedgerStore(std::unique_ptr<SqlConnection> connection)
    : connection_(std::move(connection)) {}

template <typename Work>
auto LedgerStore::Retrying(Work&& work) {
  // On an SqlError for a lost connection, if Reconnect succeeds, the work runs once more and a
  // second failure propagates. Any other error, or a failed reconnect, rethrows the first one.
  // Each caller therefore wraps a whole transaction, so a repeat starts afresh.
  try {
    return work();
  } catch (const SqlError& error) {
    if (!error.ConnectionLost() || !connection_->Reconnect()) throw;
  }
  return work();
}

std::unique_ptr<LedgerStore> LedgerStore::Open(const std::string& url) {
  // The constructor is private, so the store is built with new rather than make_unique.
  std::unique_ptr<LedgerStore> store(new LedgerStore(ConnectLedger(url)));
  store->Retrying([&] { PrepareSchema(*store->connection_); });
  return store;
}

uint64_t LedgerStore::NextValue(const SeriesRule& rule) {
  // The series row is created only on first use, with the rule's start and step; an existing row
  // keeps its stored next value and step.
  connection_->Run(
      "INSERT INTO rolling_series (name, next_value, step, created_at) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (name) DO NOTHING",
      {rule.name, LedgerValueText(rule.start), LedgerValueText(rule.step), LedgerTimeNow()});
  // The connection supplies the locking suffix, so the read happens with the series row locked
  // where the database supports it.
  const auto rows = connection_->Run(
      fmt::format("SELECT next_value FROM rolling_series WHERE name = $1{}",
                  connection_->ForUpdate()),
      {rule.name});
  // Both a missing row and the past-the-end mark report the series as exhausted.
  if (rows.empty() || Text(rows[0][0]) == kPastTheEnd)
    throw SeriesExhausted(fmt::format("series {}: every value up to {} has been handed out",
                                      rule.name, LedgerValueText(rule.max)));
  // The value only moves up, to a raised start: stored 0x10 with start 0x20 gives 0x20, while
  // stored 0x30 with start 0x20 gives 0x30.
  return std::max(ValueOf(rows[0][0]), rule.start);
}

uint64_t LedgerStore::Reserve(const SeriesRule& rule, const std::string& station,
                              const DeviceIdentity& device,
                              const std::function<void(uint64_t next)>& beforeCommit) {
  return Retrying([&] {
    return InWriteTransaction(*connection_, [&] {
      const uint64_t value = NextValue(rule);
      if (value > rule.max)
        throw SeriesExhausted(fmt::format("series {}: the next value {} is past {}, the largest "
                                          "the chip holds",
                                          rule.name, LedgerValueText(value),
                                          LedgerValueText(rule.max)));
      const auto step = connection_->Run("SELECT step FROM rolling_series WHERE name = $1",
                                         {rule.name});
      // The stored step is used, not rule.step, so changing the rule's step does not affect an
      // existing series.
      const uint64_t increment = ValueOf(step[0][0]);
      // True when value + increment would pass 2^64 - 1: value 0xFFFFFFFFFFFFFFFF with step 1
      // wraps, so the series is marked past the end instead of going back to 0.
      const bool wraps = increment > ~uint64_t{0} - value;
      connection_->Run(
          "INSERT INTO rolling_values (series, value, state, station, device_path, "
          "device_serial, reserved_at) VALUES ($1, $2, 'reserved', $3, $4, $5, $6)",
          {rule.name, LedgerValueText(value), station, device.path, device.serial,
           LedgerTimeNow()});
      connection_->Run("UPDATE rolling_series SET next_value = $2 WHERE name = $1",
                       {rule.name, wraps ? std::string(kPastTheEnd)
                                         : LedgerValueText(value + increment)});
      // Runs inside the transaction, before it commits; it is not called when the series has just
      // run out, since there is no next value.
      if (beforeCommit && !wraps) beforeCommit(value + increment);
      return value;
    });
  });
}

void LedgerStore::ReserveUnknown(const SeriesRule& rule, const std::vector<uint64_t>& values,
                                 const std::string& station) {
  Retrying([&] {
    InWriteTransaction(*connection_, [&] {
      // Called for its effects only: it creates the series row and locks it, and it throws
      // SeriesExhausted for an exhausted series before any value is inserted.
      NextValue(rule);
      // Values already in the ledger are left untouched, so replaying the same journal adds
      // nothing.
      for (const uint64_t value : values)
        connection_->Run(
            "INSERT INTO rolling_values (series, value, state, station, device_path, "
            "device_serial, reserved_at, note) VALUES ($1, $2, 'reserved', $3, '', '', $4, $5) "
            "ON CONFLICT (series, value) DO NOTHING",
            {rule.name, LedgerValueText(value), station, LedgerTimeNow(),
             std::string("taken over from an interrupted run's journal")});
    });
  });
}

void LedgerStore::Finish(const RunRecord& record) {
  Retrying([&] {
    InWriteTransaction(*connection_, [&] {
      // Only a run with a rolling value has one to settle; the others just get a log row.
      if (!record.rollingValue.empty()) {
        // Only a value still reserved is settled; a void, confirmed or failed value keeps its
        // state.
        const auto settled = connection_->Run(
            "UPDATE rolling_values SET state = $3, settled_at = $4 WHERE series = $1 AND "
            "value = $2 AND state = 'reserved' RETURNING value",
            {record.series, record.rollingValue, record.success ? "confirmed" : "failed",
             record.at});
        // Settled already: an earlier attempt was committed before its reply was lost.
        if (settled.empty() &&
            !connection_
                 ->Run("SELECT id FROM production_log WHERE series = $1 AND rolling_value = $2",
                       {record.series, record.rollingValue})
                 .empty())
          return;
      }
      // Also reached when the value was not reserved and no log row names it, such as a value
      // voided in the meantime: the run is still logged.
      connection_->Run(
          "INSERT INTO production_log (at, station, chip, device_path, device_serial, "
          "image_name, image_checksum, code_security, series, rolling_value, result, "
          "failing_step, duration_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, "
          "$13)",
          {record.at, record.station, record.chip, record.device.path, record.device.serial,
           record.imageName, record.imageChecksum, std::to_string(record.codeSecurity),
           OrNull(record.series), OrNull(record.rollingValue), record.success ? "ok" : "failed",
           OrNull(record.failingStep), std::to_string(record.durationMs)});
    });
  });
}

std::vector<std::string> LedgerStore::SeriesNames() {
  std::vector<std::string> names;
  for (const SqlRow& row :
       Retrying([&] { return connection_->Run("SELECT name FROM rolling_series ORDER BY name"); }))
    names.push_back(Text(row[0]));
  return names;
}

std::vector<ValueRecord> LedgerStore::Values(const std::optional<std::string>& series,
                                             bool pendingOnly) {
  const auto rows = Retrying([&] {
    // A NULL parameter switches its condition off; the CAST gives the parameter a type even when
    // it is NULL.
    return connection_->Run(
        "SELECT series, value, state, station, device_path, device_serial, reserved_at, "
        "settled_at, note FROM rolling_values WHERE (CAST($1 AS TEXT) IS NULL OR series = $1) "
        "AND (CAST($2 AS TEXT) IS NULL OR state = $2) ORDER BY series, value",
        {series, pendingOnly ? SqlValue{"reserved"} : SqlValue{}});
  });
  std::vector<ValueRecord> records;
  std::transform(rows.begin(), rows.end(), std::back_inserter(records), ValueRecordOf);
  return records;
}

VoidOutcome LedgerStore::Void(const std::string& series, uint64_t value, const std::string& note) {
  return Retrying([&] {
    return InWriteTransaction(*connection_, [&] {
      // Confirmed values are never voided. Reserved, failed or already void values become void
      // with the new note and time, so voiding twice only rewrites them.
      const auto state =
          connection_->Run("SELECT state FROM rolling_values WHERE series = $1 AND value = $2",
                           {series, LedgerValueText(value)});
      if (state.empty()) return VoidOutcome::kUnknown;
      if (Text(state[0][0]) == "confirmed") return VoidOutcome::kConfirmed;
      connection_->Run(
          "UPDATE rolling_values SET state = 'void', settled_at = $3, note = $4 WHERE "
          "series = $1 AND value = $2",
          {series, LedgerValueText(value), LedgerTimeNow(), note});
      return VoidOutcome::kVoided;
    });
  });
}

std::vector<RunRecord> LedgerStore::Report(const ReportFilter& filter) {
  const auto rows = Retrying([&] {
    // since is compared as text, so a date alone includes that whole day and everything after it.
    // Rows come in time order, and in insertion order by id within the same time.
    return connection_->Run(
        "SELECT at, station, chip, device_path, device_serial, image_name, image_checksum, "
        "code_security, series, rolling_value, result, failing_step, duration_ms "
        "FROM production_log WHERE (CAST($1 AS TEXT) IS NULL OR at >= $1) AND "
        "(CAST($2 AS TEXT) IS NULL OR station = $2) ORDER BY at, id",
        {filter.since, filter.station});
  });
  std::vector<RunRecord> records;
  std::transform(rows.begin(), rows.end(), std::back_inserter(records), RunRecordOf);
  return records;
}

}  // namespace nvkit::usbwriter::ledger
