/*
 * The constructor splits the owned text into lines whose content and ending are views into text_.
 * Lookups find a section as the range from its header to the next header, then scan that range for
 * key lines. Edits never change text_: a new or rewritten line's string is stored in editedLines_
 * and the line views point there. Text() joins every content with its ending, so lines no edit
 * touched come back byte for byte.
 */
#include "platform/ini_document.h"

#include <utility>

#include "platform/text_basics.h"

namespace nvkit::platform {

std::optional<std::string_view> SectionHeaderName(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  // Anything after the first ']' is ignored, so "[net] x" gives "net". "[]" gives an empty name,
  // and a line without ']' is no header.
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const std::size_t close = trimmed.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(trimmed.substr(1, close - 1));
}

std::optional<std::pair<std::string_view, std::string_view>> KeyValueOf(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  // Header lines are excluded first, so "[a=b]" is never read as a key.
  if (trimmed.empty() || trimmed.front() == ';' || SectionHeaderName(trimmed)) return std::nullopt;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = TrimBlanks(trimmed.substr(0, equals));
  if (key.empty()) return std::nullopt;
  // The value is everything after the first '=', so "a=b=c" gives key "a" and value "b=c".
  return std::pair{key, TrimBlanks(trimmed.substr(equals + 1))};
}

namespace {
constexpr std::string_view kLf = "\n";
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

IniDocument::IniDocument(std::string text) : text_(std::move(text)) {
  std::string_view rest = text_;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    // A final line without '\n' keeps an empty ending. Text that ends in '\n' produces no extra
    // empty line, so Text() reproduces the input exactly.
    if (newline == std::string_view::npos) {
      lines_.push_back({rest, {}});
      break;
    }
    std::string_view content = rest.substr(0, newline);
    std::string_view ending = kLf;
    // Only a '\r' right before '\n' counts as part of the ending. For "a\r\nb" the lines are ("a",
    // "\r\n") and ("b", "").
    if (!content.empty() && content.back() == '\r') {
      content.remove_suffix(1);
      ending = kCrLf;
    }
    lines_.push_back({content, ending});
    rest.remove_prefix(newline + 1);
  }
}

std::string_view IniDocument::Keep(std::string text) {
  // Returns a view into the stored string. A deque's emplace_back moves no existing element, so
  // views handed out earlier stay valid.
  return editedLines_.emplace_back(std::move(text));
}

std::string IniDocument::Text() const {
  std::string text;
  for (const Line& line : lines_) text.append(line.content).append(line.ending);
  return text;
}

// Names compare without regard to case after trimming, and the first matching header wins. Lines
// before the first header belong to no section.
std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const {
  section = TrimBlanks(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionHeaderName(lines_[i].content);
    if (!name || !EqualsIgnoreCase(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && !SectionHeaderName(lines_[end].content)) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::FindKeyLine(const Range& range,
                                                    std::string_view key) const {
  key = TrimBlanks(key);
  // Only the first matching key is found; later duplicates are never read or edited.
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const auto entry = KeyValueOf(lines_[i].content);
    if (entry && EqualsIgnoreCase(entry->first, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::FindValue(std::string_view section,
                                                  std::string_view key) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  const auto line = FindKeyLine(*range, key);
  if (!line) return std::nullopt;
  // The dereference cannot fail: FindKeyLine returns only lines on which KeyValueOf succeeded.
  return std::string(KeyValueOf(lines_[*line].content)->second);
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (const auto name = SectionHeaderName(line.content)) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> IniDocument::SectionEntries(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  const auto range = FindSection(section);
  if (!range) return entries;
  // Unlike FindValue, every key line is listed, duplicates included.
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    if (const auto entry = KeyValueOf(lines_[i].content)) {
      entries.emplace_back(entry->first, entry->second);
    }
  }
  return entries;
}

std::size_t IniDocument::LastContentLine(const Range& range) const {
  // Trailing blank lines are skipped, so a key added after this line goes before them. For a
  // section with only blank lines this is the header itself.
  std::size_t last = range.header;
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (!TrimBlanks(lines_[i].content).empty()) last = i;
  }
  return last;
}

std::string_view IniDocument::NewLineEnding() const {
  for (const Line& line : lines_) {
    if (!line.ending.empty()) return line.ending;
  }
  // With no line end in the text (empty text, or one unterminated line), CRLF is used.
  return kCrLf;
}

void IniDocument::EnsureLastLineEnded() {
  // Needed before appending: otherwise a new header would join the unterminated last line.
  if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = NewLineEnding();
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  key = TrimBlanks(key);
  // Taken before any edit, so every line this call adds uses the same ending.
  const std::string_view ending = NewLineEnding();
  const auto range = FindSection(section);
  if (!range) {
    EnsureLastLineEnded();
    // A missing section is appended at the end of the document, with its key right below the
    // header.
    lines_.push_back({Keep("[" + std::string(TrimBlanks(section)) + "]"), ending});
    lines_.push_back({Keep(std::string(key) + "=" + std::string(value)), ending});
    return true;
  }
  if (const auto index = FindKeyLine(*range, key)) {
    Line& line = lines_[*index];
    const auto [storedKey, storedValue] = *KeyValueOf(line.content);
    // The stored value is trimmed, so "k = 5 " with value "5" counts as unchanged and the text
    // stays as it is.
    if (storedValue == value) return false;
    // The key keeps the spelling it has in the file.
    line.content = Keep(std::string(storedKey) + "=" + std::string(value));
    return true;
  }
  const std::size_t after = LastContentLine(*range);
  // If the last content line is the document's final unterminated line, it gets an ending so the
  // inserted line starts on a line of its own.
  if (lines_[after].ending.empty()) lines_[after].ending = ending;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1),
                Line{Keep(std::string(key) + "=" + std::string(value)), ending});
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const auto range = FindSection(section);
  if (!range) return false;
  const auto index = FindKeyLine(*range, key);
  if (!index) return false;
  // The whole line goes, ending included. Only the first occurrence of the key is removed.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
  return true;
}

}  // namespace nvkit::platform
