/*
 * Creates and upgrades the ledger's tables. PrepareSchema works in one write transaction. It locks
 * the schema, makes sure the version table exists and reads the highest version recorded there. A
 * newer version than the tool knows is refused. Otherwise the statements of each missing version
 * are applied in order, and the version row is rewritten after each step.
 */
#include "usbwriter/ledger/ledger_schema.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace nvkit::usbwriter::ledger {

namespace {

// The statements that take a database from version N-1 to N, N = index + 1. Rolling values are
// 16 hexadecimal digits, times UTC in ISO 8601, so that text order is value and time order.
std::vector<std::string> StepsTo(int version, const SqlConnection& connection) {
  // A version with no case gives no statements, so stepping to it only rewrites the version row.
  switch (version) {
    // Of these statements, only the production log's id column differs by database; the connection
    // supplies its type.
    case 1:
      return {
          "CREATE TABLE rolling_series (name TEXT PRIMARY KEY, next_value TEXT NOT NULL, "
          "step TEXT NOT NULL, created_at TEXT NOT NULL)",
          "CREATE TABLE rolling_values (series TEXT NOT NULL REFERENCES rolling_series(name), "
          "value TEXT NOT NULL, state TEXT NOT NULL CHECK (state IN "
          "('reserved', 'confirmed', 'failed', 'void')), station TEXT NOT NULL, "
          "device_path TEXT NOT NULL, device_serial TEXT NOT NULL, reserved_at TEXT NOT NULL, "
          "settled_at TEXT, note TEXT, PRIMARY KEY (series, value))",
          "CREATE INDEX rolling_values_state ON rolling_values (state)",
          fmt::format("CREATE TABLE production_log (id {}, at TEXT NOT NULL, "
                      "station TEXT NOT NULL, chip TEXT NOT NULL, device_path TEXT NOT NULL, "
                      "device_serial TEXT NOT NULL, image_name TEXT NOT NULL, "
                      "image_checksum TEXT NOT NULL, code_security INTEGER NOT NULL, "
                      "series TEXT, rolling_value TEXT, result TEXT NOT NULL, "
                      "failing_step TEXT, duration_ms INTEGER NOT NULL)",
                      connection.IdentityColumn()),
          "CREATE INDEX production_log_at ON production_log (at)",
      };
    default:
      return {};
  }
}

// An empty table gives one row with a NULL maximum, read as version 0, meaning no tables yet; a
// result with no rows reads the same.
int CurrentVersion(SqlConnection& connection) {
  const auto rows = connection.Run("SELECT MAX(version) FROM ledger_schema");
  return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
}

}  // namespace

void PrepareSchema(SqlConnection& connection) {
  InWriteTransaction(connection, [&] {
    // Taken first, so the version is read and the steps run under the lock.
    connection.LockSchema();
    connection.Run("CREATE TABLE IF NOT EXISTS ledger_schema (version INTEGER NOT NULL)");
    const int found = CurrentVersion(connection);
    if (found > kSchemaVersion)
      throw SqlError(fmt::format("{}: the ledger has schema version {}, newer than this tool "
                                 "knows ({}); use a newer usbwriter-cli",
                                 connection.Where(), found, kSchemaVersion),
                     false);
    // Example: found 0 with kSchemaVersion 1 runs the version-1 statements once; found 1 runs
    // nothing.
    for (int version = found + 1; version <= kSchemaVersion; ++version) {
      for (const std::string& statement : StepsTo(version, connection)) connection.Run(statement);
      // The table keeps a single row: the old one is deleted before the new version goes in.
      connection.Run("DELETE FROM ledger_schema");
      connection.Run("INSERT INTO ledger_schema (version) VALUES (CAST($1 AS INTEGER))",
                     {std::to_string(version)});
    }
  });
}

}  // namespace nvkit::usbwriter::ledger
