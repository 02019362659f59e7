// The ledger's tables, numbered: the tool creates them in an empty database and moves an older
// database up step by step; a database newer than the tool is refused rather than misread.
#pragma once

#include "usbwriter/ledger/sql_connection.h"

namespace nvkit::usbwriter::ledger {

inline constexpr int kSchemaVersion = 1;

// Creates or migrates the schema in one write transaction; throws SqlError, also for a newer
// schema than this tool knows.
void PrepareSchema(SqlConnection& connection);

}  // namespace nvkit::usbwriter::ledger
