// An INI file's text as lines, with the private-profile lookups and edits on it. Every line keeps
// its own bytes and line end, so an edit changes only the lines it is about.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nvkit::platform {

class IniDocument {
 public:
  explicit IniDocument(std::string text);
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  // The trimmed value of the first `key` in the first section named `section`.
  std::optional<std::string> FindValue(std::string_view section, std::string_view key) const;
  std::vector<std::string> SectionNames() const;
  // Key and trimmed value of every key line of the first section named `section`.
  std::vector<std::pair<std::string, std::string>> SectionEntries(std::string_view section) const;

  // Sets the key's value (a line "key=value"); adds key and section when missing. Returns whether
  // the text changed (writing the value a key already holds changes nothing).
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes the first line of `key`; returns whether the text changed.
  bool DeleteKey(std::string_view section, std::string_view key);

  std::string Text() const;

 private:
  // Views into the file's text or into the lines an edit made.
  struct Line {
    std::string_view content;  // without its line end
    std::string_view ending;   // "\r\n", "\n" or "" (last line without one)
  };
  struct Range {
    std::size_t header;  // index of the section's header line
    std::size_t end;     // one past its last line
  };

  std::optional<Range> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKeyLine(const Range& range, std::string_view key) const;
  std::size_t LastContentLine(const Range& range) const;
  void EnsureLastLineEnded();
  std::string_view NewLineEnding() const;
  std::string_view Keep(std::string text);

  std::string text_;
  std::deque<std::string> editedLines_;  // a deque: growing it moves no string
  std::vector<Line> lines_;
};

// Text inside a section header ("[name]" -> "name", trimmed); nothing for other lines.
std::optional<std::string_view> SectionHeaderName(std::string_view line);
// Trimmed key and value of a "key=value" line; nothing for headers, comments and other lines.
std::optional<std::pair<std::string_view, std::string_view>> KeyValueOf(std::string_view line);

}  // namespace nvkit::platform
