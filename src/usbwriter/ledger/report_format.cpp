/*
 * Renders run records and ledger values as text. Table and CSV share one path: a header row plus
 * one row of string cells per record, which is then either padded into columns or quoted field by
 * field. JSON is built straight from the records, so numbers stay numbers and empty texts become
 * null. FormatValues always produces the padded table.
 */
#include "usbwriter/ledger/report_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace nvkit::usbwriter::ledger {

namespace {

using Table = std::vector<std::vector<std::string>>;

// The order must match the cells ReportCells returns, or headers and values drift apart in both
// table and CSV.
const std::vector<std::string> kReportColumns = {
    "time",  "station",       "chip",   "device_path", "serial",       "image",      "checksum",
    "cs",    "rolling_value", "result", "failing_step", "duration_ms"};

// Numbers are turned into decimal text here, and success into "ok" or "failed", so every cell is a
// string.
std::vector<std::string> ReportCells(const RunRecord& record) {
  return {record.at,
          record.station,
          record.chip,
          record.device.path,
          record.device.serial,
          record.imageName,
          record.imageChecksum,
          std::to_string(record.codeSecurity),
          record.rollingValue,
          record.success ? "ok" : "failed",
          record.failingStep,
          std::to_string(record.durationMs)};
}

// Each column is as wide as its widest cell, header included. Every cell but the last is padded to
// that width plus two spaces, and trailing spaces are trimmed. For example, cells "ok" and "x"
// with widths 4 and 1 give "ok    x".
std::string Aligned(const Table& table) {
  // Needs at least one row: both callers put the header first, and every row has as many cells as
  // the header.
  std::vector<std::size_t> widths(table.front().size(), 0);
  for (const auto& row : table)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  std::string text;
  for (const auto& row : table) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c)
      line += c + 1 < row.size() ? fmt::format("{:<{}}  ", row[c], widths[c]) : row[c];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// Only fields holding a comma, a quote, CR or LF are quoted, with inner quotes doubled, so a"b
// becomes "a""b".
std::string CsvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Csv(const Table& table) {
  std::string text;
  for (const auto& row : table) {
    for (std::size_t c = 0; c < row.size(); ++c) text += (c > 0 ? "," : "") + CsvField(row[c]);
    // Every record, the header included, ends with CRLF.
    text += "\r\n";
  }
  return text;
}

std::string Json(const std::vector<RunRecord>& records) {
  nlohmann::json rows = nlohmann::json::array();
  for (const RunRecord& record : records) {
    // cs and duration_ms stay JSON numbers here, while the table and CSV carry them as text.
    rows.push_back({{"time", record.at},
                    {"station", record.station},
                    {"chip", record.chip},
                    {"device_path", record.device.path},
                    {"serial", record.device.serial},
                    {"image", record.imageName},
                    {"checksum", record.imageChecksum},
                    {"cs", record.codeSecurity},
                    {"rolling_value", record.rollingValue.empty()
                                          ? nlohmann::json(nullptr)
                                          : nlohmann::json(record.rollingValue)},
                    {"result", record.success ? "ok" : "failed"},
                    {"failing_step", record.failingStep.empty()
                                         ? nlohmann::json(nullptr)
                                         : nlohmann::json(record.failingStep)},
                    {"duration_ms", record.durationMs}});
  }
  // Names and texts from devices may hold any bytes: replace what is not UTF-8.
  return rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

// Names match exactly, case included, so "CSV" gives nothing.
std::optional<ReportFormat> ReportFormatNamed(const std::string& name) {
  if (name == "table") return ReportFormat::kTable;
  if (name == "csv") return ReportFormat::kCsv;
  if (name == "json") return ReportFormat::kJson;
  return std::nullopt;
}

std::string FormatReport(const std::vector<RunRecord>& records, ReportFormat format) {
  if (format == ReportFormat::kJson) return Json(records);
  // The header goes in first so that Aligned can size its columns from table.front().
  Table table{kReportColumns};
  for (const RunRecord& record : records) table.push_back(ReportCells(record));
  return format == ReportFormat::kCsv ? Csv(table) : Aligned(table);
}

std::string FormatValues(const std::vector<ValueRecord>& records) {
  Table table{{"series", "value", "state", "station", "serial", "device_path", "reserved_at",
               "settled_at", "note"}};
  for (const ValueRecord& record : records)
    table.push_back({record.series, record.value, record.state, record.station,
                     record.device.serial, record.device.path, record.reservedAt,
                     record.settledAt, record.note});
  return Aligned(table);
}

}  // namespace nvkit::usbwriter::ledger
