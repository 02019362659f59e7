// The ledger on SQLite: one file, several processes of one machine, serialised by SQLite's own
// locks (WAL mode so that readers never wait, a busy time-out so that writers wait their turn).
#include <fmt/format.h>
#include <sqlite3.h>

#include "usbwriter/ledger/sql_connection.h"

namespace nvkit::usbwriter::ledger {

namespace {

constexpr int kBusyTimeoutMs = 30000;
constexpr int kBusyRetryMs = 1;

// SQLite's own busy time-out backs off to 100 ms between tries, so a station waiting behind
// another's short transaction often sleeps far longer than the transaction takes. Retry each
// millisecond instead, up to the same limit.
int RetryEachMillisecond(void*, int tries) {
  if (tries * kBusyRetryMs >= kBusyTimeoutMs) return 0;
  sqlite3_sleep(kBusyRetryMs);
  return 1;
}

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(std::string path) : path_(std::move(path)) {
    try {
      Connect();
    } catch (const SqlError&) {
      sqlite3_close_v2(db_);
      throw;
    }
  }
  ~SqliteConnection() override { sqlite3_close_v2(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  std::vector<SqlRow> Run(std::string_view sql, const std::vector<SqlValue>& parameters) override {
    sqlite3_stmt* statement = nullptr;
    const std::string text = NumberedParameters(sql);
    Check(sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &statement,
                             nullptr));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      Check(parameters[i] ? sqlite3_bind_text(statement, at, parameters[i]->c_str(),
                                              static_cast<int>(parameters[i]->size()),
                                              SQLITE_TRANSIENT)
                          : sqlite3_bind_null(statement, at));
    }
    std::vector<SqlRow> rows;
    for (;;) {
      const int step = sqlite3_step(statement);
      if (step == SQLITE_DONE) return rows;
      if (step != SQLITE_ROW) Check(step);
      SqlRow row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        const auto* value = sqlite3_column_text(statement, column);
        row.push_back(value == nullptr ? SqlValue{}
                                       : SqlValue{reinterpret_cast<const char*>(value)});
      }
      rows.push_back(std::move(row));
    }
  }
  void BeginWrite() override { Run("BEGIN IMMEDIATE", {}); }
  void LockSchema() override {}  // BEGIN IMMEDIATE already holds the only write lock
  std::string_view IdentityColumn() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }
  std::string_view ForUpdate() const override { return ""; }
  bool Reconnect() override { return false; }  // a file does not go away mid-run
  std::string Where() const override { return "sqlite:" + path_; }

 private:
  void Connect() {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      throw SqlError(fmt::format("{}: {}", path_, reason), true);
    }
    sqlite3_busy_handler(db_, RetryEachMillisecond, nullptr);
    Run("PRAGMA journal_mode=WAL", {});
    Run("PRAGMA synchronous=FULL", {});
  }
  // SQLite reads $1 as a name numbered by first use; ?1 is numbered as written.
  static std::string NumberedParameters(std::string_view sql) {
    std::string text(sql);
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '$' && text[i + 1] >= '0' && text[i + 1] <= '9') text[i] = '?';
    return text;
  }
  void Check(int code) const {
    if (code == SQLITE_OK) return;
    throw SqlError(fmt::format("{}: {}", path_, sqlite3_errmsg(db_)), false);
  }

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace nvkit::usbwriter::ledger
