// The production log and the ledger's values as usbwriter-cli prints them: an aligned table for
// people, CSV (RFC 4180) and JSON for other programs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "usbwriter/ledger/ledger_store.h"

namespace nvkit::usbwriter::ledger {

enum class ReportFormat { kTable, kCsv, kJson };

// "table", "csv" or "json"; nothing for anything else.
std::optional<ReportFormat> ReportFormatNamed(const std::string& name);
std::string FormatReport(const std::vector<RunRecord>& records, ReportFormat format);
std::string FormatValues(const std::vector<ValueRecord>& records);

}  // namespace nvkit::usbwriter::ledger
