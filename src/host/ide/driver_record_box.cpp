/*
 * Sorts the driver's message boxes: DriverRecordBox::Show logs every text for Said, keeps back
 * plain OK boxes that IsDriverRecord recognises unless verbose, and passes every other box to the
 * console box. RecordSummary later turns the last kept record into one user line from its address
 * and a matched cause.
 */
#include "ide/driver_record_box.h"

#include <algorithm>
#include <regex>

namespace nvkit::host {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "Address 0x20000400" of a link detail line, or "".
std::string AddressOf(const std::string& record) {
  // Only eight uppercase hex digits after "Address 0x" match, so "Address 0x20000400: …" yields
  // "0x20000400" and a lowercase address yields "".
  static const std::regex address("Address (0x[0-9A-F]{8})");
  std::smatch match;
  return std::regex_search(record, match, address) ? match[1].str() : std::string();
}

std::string Reason(const std::string& record) {
  if (Contains(record, "no reply within")) {
    return "the adapter did not answer in time; check its USB cable and the target's power (or "
           "that nvsim still runs)";
  }
  if (Contains(record, "adapter status")) {
    return "the adapter refused the access; the address may be unmapped, read-only or flash "
           "(use nvdebug flash for flash)";
  }
  if (Contains(record, "Internal DLL Error")) return "the driver reported an internal error";
  // With no known phrase the record's first line is used; with no newline find gives npos and
  // substr takes the whole text.
  const std::size_t end = record.find('\n');
  return record.substr(0, end);
}

}  // namespace

bool IsDriverRecord(std::string_view text) {
  // Matches a leading chain such as "SWD_WriteARMMem->New_MemOpt_WriteMemData failed."; the view
  // is copied into a std::string for regex_search.
  static const std::regex chain(R"(^[A-Za-z0-9_]+->[A-Za-z0-9_]+ failed\.)");
  const std::string whole(text);
  return std::regex_search(whole, chain) || text.starts_with("Internal DLL Error");
}

std::string RecordSummary(const std::vector<std::string>& records) {
  if (records.empty()) return {};
  const std::string& last = records.back();
  const std::string where = AddressOf(last);
  return (where.empty() ? std::string() : "at " + where + ": ") + Reason(last) +
         " (--verbose shows the driver's record)";
}

int DriverRecordBox::Show(std::string_view text, std::string_view caption, uint32_t style) {
  // Only OK-only boxes can be kept back, because the driver gets IDOK as if the user had clicked
  // it; a question box is always shown so the user can answer.
  const bool plainOk = (style & platform::MB_TYPEMASK) == platform::MB_OK;
  {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
    if (!verbose_ && plainOk && IsDriverRecord(text)) {
      records_.emplace_back(text);
      return platform::IDOK;
    }
  }
  // The console is called outside the lock, so a box waiting for the user does not block Said or
  // Records on another thread.
  return console_.Show(text, caption, style);
}

bool DriverRecordBox::Said(std::string_view part) const {
  std::lock_guard lock(mutex_);
  return std::any_of(texts_.begin(), texts_.end(),
                     [&](const std::string& text) { return Contains(text, part); });
}

std::vector<std::string> DriverRecordBox::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace nvkit::host
