// The order in which the simulator received chosen adapter commands, read from its --log file.
#pragma once

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace nvkit::e2e {

// Every line of the log naming one of `names` (each with the spaces around it that set it apart
// in a log line), as that name, in the log's order.
inline std::vector<std::string> CommandsInLog(const std::string& path,
                                              std::initializer_list<const char*> names) {
  std::ifstream log(path);
  std::vector<std::string> sent;
  for (std::string line; std::getline(log, line);) {
    for (const char* name : names) {
      if (line.find(name) != std::string::npos) sent.emplace_back(name);
    }
  }
  return sent;
}

// How many commands after the first `from` the next `to` came; nothing when either is missing.
inline std::optional<long> CommandsFromTo(const std::vector<std::string>& sent,
                                          const std::string& from, const std::string& to) {
  const auto first = std::find(sent.begin(), sent.end(), from);
  if (first == sent.end()) return std::nullopt;
  const auto next = std::find(first, sent.end(), to);
  if (next == sent.end()) return std::nullopt;
  return static_cast<long>(std::distance(first, next));
}

}  // namespace nvkit::e2e
