/*
 * Turns a ZIP entry name into path parts that stay below the target folder. It treats '/' and '\'
 * alike on every platform. It refuses names that are absolute, start with a drive letter, contain
 * "..", a zero byte or an over-long part, or leave nothing, and it writes the reason into `why`.
 */
#include "usbwriter/archive/entry_path.h"

namespace nvkit::usbwriter::archive {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Only an ASCII letter followed by ':' counts, so "C:x" is refused while "1:x" passes as an
// ordinary name.
bool StartsWithDriveLetter(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const char letter = name[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace

bool IsFolderEntry(std::string_view name) {
  return !name.empty() && IsSeparator(name.back());
}

std::optional<std::vector<std::string>> EntryComponents(std::string_view name, std::string& why) {
  if (name.size() > kMaxEntryNameBytes) {
    why = "name longer than " + std::to_string(kMaxEntryNameBytes) + " bytes";
    return std::nullopt;
  }
  if (!name.empty() && IsSeparator(name.front())) {
    why = "absolute path";
    return std::nullopt;
  }
  if (StartsWithDriveLetter(name)) {
    why = "drive letter";
    return std::nullopt;
  }
  std::vector<std::string> components;
  std::string part;
  // Closes the part gathered so far. Empty parts and "." parts are dropped, so "a//./b" gives
  // ["a", "b"], and a ".." part anywhere, as in "a\..\b", refuses the whole name.
  const auto take = [&]() -> bool {
    if (part == "..") {
      why = "\"..\" in the path";
      return false;
    }
    if (part.size() > kMaxNameComponentBytes) {
      why = "path part longer than " + std::to_string(kMaxNameComponentBytes) + " bytes";
      return false;
    }
    if (!part.empty() && part != ".") components.push_back(part);
    part.clear();
    return true;
  };
  for (const char c : name) {
    // The whole name is scanned, so a zero byte that the archive stored in the name is caught even
    // though the name's length is known.
    if (c == '\0') {
      why = "zero byte in the name";
      return std::nullopt;
    }
    if (!IsSeparator(c)) {
      part += c;
    } else if (!take()) {
      return std::nullopt;
    }
  }
  // The last part has no separator after it, so it is taken here.
  if (!take()) return std::nullopt;
  // Names such as "." or "./." reduce to nothing and are refused.
  if (components.empty()) {
    why = "empty name";
    return std::nullopt;
  }
  return components;
}

}  // namespace nvkit::usbwriter::archive
