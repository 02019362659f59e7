// One connection to the ledger's database, SQLite or PostgreSQL, behind the few calls the ledger
// needs. Every statement takes its values as bound parameters ($1, $2, ...): no outside text ever
// becomes part of SQL.
//
// Contract: not thread-safe; the ledger serialises its callers. Failures throw SqlError, which
// says whether the connection itself was lost (a reconnect may then help).
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace nvkit::usbwriter::ledger {

using SqlValue = std::optional<std::string>;  // nothing: NULL
using SqlRow = std::vector<SqlValue>;

class SqlError : public std::runtime_error {
 public:
  SqlError(const std::string& what, bool connectionLost)
      : std::runtime_error(what), connectionLost_(connectionLost) {}
  bool ConnectionLost() const { return connectionLost_; }

 private:
  bool connectionLost_;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // Runs one statement with `parameters` bound to $1, $2, ...; the rows it returns as texts.
  virtual std::vector<SqlRow> Run(std::string_view sql,
                                  const std::vector<SqlValue>& parameters = {}) = 0;
  // Starts a transaction that will write, taking the write lock at once where the database has
  // one, so that two writers never meet half-way.
  virtual void BeginWrite() = 0;
  // Inside a write transaction: keeps other processes out of schema changes until it ends.
  virtual void LockSchema() = 0;
  // The column type of an id numbered by the database.
  virtual std::string_view IdentityColumn() const = 0;
  // What locks the rows a SELECT reads until the transaction ends ("" where the transaction
  // already holds the database's write lock).
  virtual std::string_view ForUpdate() const = 0;
  // After a lost connection: connects again; false when that fails too.
  virtual bool Reconnect() = 0;
  // Where the database is, for messages (never a password).
  virtual std::string Where() const = 0;
};

// Ends the open transaction without its changes; a failure here ends it as well.
inline void RollBack(SqlConnection& connection) {
  try {
    connection.Run("ROLLBACK");
  } catch (const SqlError&) {
    // the server drops the transaction with the connection
  }
}

// Runs `work` in a write transaction: committed when it returns, rolled back when it throws.
template <typename Work>
auto InWriteTransaction(SqlConnection& connection, Work&& work) {
  connection.BeginWrite();
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      connection.Run("COMMIT");
    } else {
      auto result = work();
      connection.Run("COMMIT");
      return result;
    }
  } catch (const SqlError& error) {
    if (!error.ConnectionLost()) RollBack(connection);
    throw;
  } catch (...) {
    RollBack(connection);
    throw;
  }
}

// SQLite: the file at `path`, created if missing, in WAL mode with a busy time-out.
std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path);
// PostgreSQL through libpq: `conninfo` as libpq takes it (postgresql://...).
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& conninfo);

}  // namespace nvkit::usbwriter::ledger
