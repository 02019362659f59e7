/*
 * Turns a ledger setting into an open database connection. It can build a default SQLite URL
 * beside a settings file, or anchor a relative SQLite path to a folder. It accepts only the
 * sqlite: and PostgreSQL forms, and opens the backend that matches the prefix.
 */
#include "usbwriter/ledger/ledger_url.h"

#include <fmt/format.h>

#include "platform/paths.h"

namespace nvkit::usbwriter::ledger {

namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsPostgres(std::string_view url) {
  return StartsWith(url, "postgresql://") || StartsWith(url, "postgres://");
}

}  // namespace

std::string DefaultLedgerUrl(const std::string& settingsPath) {
  return std::string(kSqlitePrefix) + settingsPath + ".ledger.sqlite";
}

std::string ResolvedLedgerUrl(const std::string& url, const std::string& folder) {
  if (!StartsWith(url, kSqlitePrefix)) return url;
  const std::string path = url.substr(kSqlitePrefix.size());
  // An empty path or one starting with '/' is kept as written; "sqlite:db/x.sqlite" with folder F
  // becomes "sqlite:" plus JoinPath(F, "db/x.sqlite").
  if (path.empty() || path.front() == '/') return url;
  return std::string(kSqlitePrefix) + platform::JoinPath(folder, path);
}

std::optional<std::string> LedgerUrlProblem(const std::string& url) {
  // A bare "sqlite:" names no file, so it falls through to the message.
  if (StartsWith(url, kSqlitePrefix) && url.size() > kSqlitePrefix.size()) return std::nullopt;
  if (IsPostgres(url)) return std::nullopt;
  return fmt::format("ledger \"{}\": give sqlite:PATH or postgresql://...", url);
}

std::unique_ptr<SqlConnection> ConnectLedger(const std::string& url) {
  // The prefix check runs first, so anything other than the two known forms never reaches a
  // backend.
  if (const auto problem = LedgerUrlProblem(url)) throw SqlError(*problem, false);
  if (IsPostgres(url)) return OpenPostgres(url);
  return OpenSqlite(url.substr(kSqlitePrefix.size()));
}

}  // namespace nvkit::usbwriter::ledger
