/*
 * Implements the profile calls on IniDocument. Each call reads the file afresh and parses it, so
 * no state is kept between calls. Reads treat a missing or unreadable file as empty text, so they
 * fall back to defaults. Writes go through EditFile, which holds one process-wide mutex across
 * reading, editing and writing back, and writes only when the edit reports a change.
 */
#include "platform/ini_profile.h"

#include <mutex>

#include "platform/file_text.h"
#include "platform/ini_document.h"
#include "platform/text_basics.h"

namespace nvkit::platform {

namespace {

// Rewrites are read-modify-write; one lock keeps two writers in this process from losing each
// other's change.
std::mutex& ProfileWriteMutex() {
  // A function-local static is constructed on first use, whatever order the static initialisers
  // run in.
  static std::mutex mutex;
  return mutex;
}

std::string FileTextOrEmpty(const std::string& file) {
  auto text = ReadWholeFile(file);
  // Any read failure gives empty text, so every section and key of that file reads as missing.
  return text ? std::move(*text) : std::string();
}

std::string_view WithoutMatchingQuotes(std::string_view value) {
  // Only one matching pair is removed: "\"abc\"" gives abc, while "'x\"" and a lone '"' stay
  // unchanged.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value.remove_prefix(1);
    value.remove_suffix(1);
  }
  return value;
}

template <typename Edit>
bool EditFile(const std::string& file, Edit edit) {
  std::lock_guard lock(ProfileWriteMutex());
  // Unlike the reads, this distinguishes a missing file, which is created from empty text, from
  // one that exists but could not be read.
  FileRead existing = ReadFileLimited(file);
  // A file that is there but cannot be read (too large, not a regular file) is not replaced.
  if (!existing && existing.status != FileReadStatus::Missing) return false;
  IniDocument document(std::move(existing.bytes));
  if (!edit(document)) return true;  // already as asked: leave the file alone
  return ReplaceFileContents(file, document.Text());
}

}  // namespace

std::string IniReadString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback, std::size_t bufferSize) {
  // The buffer must hold the terminator, so 0 leaves no room even for it. For the same reason the
  // default 4096 allows at most 4095 characters.
  if (bufferSize == 0) return {};
  const auto found = IniFindString(file, section, key);
  // The fallback is trimmed but not unquoted, while a found value has already lost its quotes.
  std::string_view value = found ? std::string_view(*found) : TrimBlanks(fallback);
  return std::string(value.substr(0, bufferSize - 1));
}

std::optional<std::string> IniFindString(const std::string& file, std::string_view section,
                                         std::string_view key) {
  auto value = IniDocument(FileTextOrEmpty(file)).FindValue(section, key);
  if (value) *value = std::string(WithoutMatchingQuotes(*value));
  return value;
}

int IniReadInt(const std::string& file, std::string_view section, std::string_view key,
               int fallback) {
  const auto found = IniFindString(file, section, key);
  // An empty value gives the fallback, not 0.
  if (!found || found->empty()) return fallback;
  return LeadingInteger(*found);
}

bool IniWriteString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value) {
  // A blank section or key is refused before the file is read or locked.
  if (TrimBlanks(section).empty() || TrimBlanks(key).empty()) return false;
  return EditFile(file,
                  [&](IniDocument& document) { return document.SetValue(section, key, value); });
}

bool IniDeleteKey(const std::string& file, std::string_view section, std::string_view key) {
  return EditFile(file, [&](IniDocument& document) { return document.DeleteKey(section, key); });
}

std::vector<std::string> IniSectionKeys(const std::string& file, std::string_view section) {
  std::vector<std::string> keys;
  for (auto& [key, value] : IniDocument(FileTextOrEmpty(file)).SectionEntries(section)) {
    // Keys are moved out of the entries, which are discarded afterwards.
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<std::pair<std::string, std::string>> IniSectionEntries(const std::string& file,
                                                                   std::string_view section) {
  return IniDocument(FileTextOrEmpty(file)).SectionEntries(section);
}

std::vector<std::string> IniSectionNames(const std::string& file) {
  return IniDocument(FileTextOrEmpty(file)).SectionNames();
}

}  // namespace nvkit::platform
