// Private-profile (INI) files with the Windows semantics our callers rely on:
// - section and key names compare without regard to case; blanks around names and values are
//   trimmed; a value wrapped in matching quotes loses them;
// - a missing file, section or key reads as the default;
// - reads cut the value to the caller's buffer size - 1 characters;
// - lines whose first non-blank is ';' are comments; a line without '=' is no key;
// - a write keeps every other byte of the file (comments, order, other sections, line ends),
//   replaces the first occurrence of the key (keeping the key's spelling and the line's end),
//   adds a missing key after the last non-blank line of its section, creates the section at the
//   end and the file when they are missing; writing the value a key already holds leaves the
//   file untouched; the value is written as given (an embedded "\n" included);
// - CRLF and LF files both read; a new line takes the file's first line end (CRLF for new files);
// - rewrites replace the file in one rename and are serialised within the process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nvkit::platform {

// GetPrivateProfileString: the value, or `fallback`, cut to bufferSize - 1 characters
// (bufferSize 0 gives "").
std::string IniReadString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback, std::size_t bufferSize = 4096);
// The value as IniReadString reads it, but uncut, if the key exists (also when it is empty).
std::optional<std::string> IniFindString(const std::string& file, std::string_view section,
                                         std::string_view key);
// GetPrivateProfileInt: the leading decimal number (optional sign) of the value, 0 when it has
// none; `fallback` when the key is missing or its value empty.
int IniReadInt(const std::string& file, std::string_view section, std::string_view key,
               int fallback);
// WritePrivateProfileString: true if the file was written.
bool IniWriteString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value);
// Removes the key; true if the file is as asked afterwards (also when nothing was there).
bool IniDeleteKey(const std::string& file, std::string_view section, std::string_view key);
// The keys of a section in file order (GetPrivateProfileString with a null key).
std::vector<std::string> IniSectionKeys(const std::string& file, std::string_view section);
// Key/value pairs of a section in file order (GetPrivateProfileSection); values trimmed, quotes
// kept.
std::vector<std::pair<std::string, std::string>> IniSectionEntries(const std::string& file,
                                                                   std::string_view section);
// Section names in file order.
std::vector<std::string> IniSectionNames(const std::string& file);

}  // namespace nvkit::platform
