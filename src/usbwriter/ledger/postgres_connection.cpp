// The ledger on PostgreSQL through libpq: one database for a line of stations. Rows are locked
// with SELECT ... FOR UPDATE; schema changes wait on a transaction-scoped advisory lock.
#include <fmt/format.h>
#include <libpq-fe.h>

#include "usbwriter/ledger/sql_connection.h"

namespace nvkit::usbwriter::ledger {

namespace {

// Any number of our own: the key of the advisory lock that serialises schema changes.
constexpr const char* kSchemaLockKey = "730237001";
constexpr const char* kConnectTimeoutSeconds = "5";

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// libpq's messages end with a line feed and may run over several lines: one line for ours.
std::string OneLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  std::string joined;
  for (const char c : line) {
    const bool blank = c == '\n' || c == '\t' || c == ' ';
    if (blank && (joined.empty() || joined.back() == ' ')) continue;
    joined += blank ? ' ' : c;
  }
  return joined;
}

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(std::string conninfo) : conninfo_(std::move(conninfo)) {
    Connect();
  }
  ~PostgresConnection() override { PQfinish(conn_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  std::vector<SqlRow> Run(std::string_view sql, const std::vector<SqlValue>& parameters) override {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const SqlValue& value : parameters) values.push_back(value ? value->c_str() : nullptr);
    const std::string text(sql);
    Result result(PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0),
                  PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw SqlError(fmt::format("{}: {}", Where(), OneLine(PQerrorMessage(conn_))),
                     PQstatus(conn_) != CONNECTION_OK);
    std::vector<SqlRow> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      SqlRow row;
      for (int c = 0; c < PQnfields(result.get()); ++c)
        row.push_back(PQgetisnull(result.get(), r, c) ? SqlValue{}
                                                      : SqlValue{PQgetvalue(result.get(), r, c)});
      rows.push_back(std::move(row));
    }
    return rows;
  }
  void BeginWrite() override { Run("BEGIN", {}); }
  void LockSchema() override {
    Run("SELECT pg_advisory_xact_lock(CAST($1 AS BIGINT))", {std::string(kSchemaLockKey)});
  }
  std::string_view IdentityColumn() const override {
    return "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
  }
  std::string_view ForUpdate() const override { return " FOR UPDATE"; }
  bool Reconnect() override {
    PQreset(conn_);
    return PQstatus(conn_) == CONNECTION_OK;
  }
  std::string Where() const override {
    const char* db = PQdb(conn_);
    const char* host = PQhost(conn_);
    return fmt::format("postgresql database \"{}\" on {}", db != nullptr ? db : "",
                       host != nullptr && *host != '\0' ? host : "the local socket");
  }

 private:
  void Connect() {
    // A server that does not answer must not hold a station: libpq waits forever otherwise. The
    // connection string comes last so that its own settings win.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {kConnectTimeoutSeconds, "usbwriter-cli", conninfo_.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string reason = OneLine(PQerrorMessage(conn_));
      PQfinish(conn_);
      conn_ = nullptr;
      throw SqlError(reason, true);
    }
    Run("SET client_min_messages = warning", {});
  }

  std::string conninfo_;
  PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& conninfo) {
  return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace nvkit::usbwriter::ledger
