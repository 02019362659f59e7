// Where a ledger lives: "sqlite:PATH" or a PostgreSQL connection string ("postgresql://...").
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "usbwriter/ledger/sql_connection.h"

namespace nvkit::usbwriter::ledger {

// The default ledger of a settings file: an SQLite file beside it.
std::string DefaultLedgerUrl(const std::string& settingsPath);
// `url` with a relative SQLite path taken from `folder` (a Ledger= key names a file beside the
// settings file, wherever the program runs).
std::string ResolvedLedgerUrl(const std::string& url, const std::string& folder);
// Nothing when `url` is a form we know; otherwise the message.
std::optional<std::string> LedgerUrlProblem(const std::string& url);
// Connects; throws SqlError (connection lost) when the database cannot be reached.
std::unique_ptr<SqlConnection> ConnectLedger(const std::string& url);

}  // namespace nvkit::usbwriter::ledger
