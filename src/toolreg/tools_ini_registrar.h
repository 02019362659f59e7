// The two ways ToolReg registers the driver in a TOOLS.INI: completing an existing registration
// and adding a new one. Problems are shown in message boxes and remembered.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/common_use_fun.h"

namespace nvkit::toolreg {

class ToolsIniRegistrar {
 public:
  explicit ToolsIniRegistrar(std::string toolsIniPath) : path_(std::move(toolsIniPath)) {}

  // Puts the key of a registration already in the file into the CPUDLL1 lists (number order,
  // both sections). false when the file holds no usable registration.
  bool UpdateExistingRegistration();
  // Registers the driver under the next free TDRV number after the list's last entry, in both
  // sections. false when the "ARM" list is missing, has no ')' or its last entry is no TDRV key.
  bool AddNewRegistration();

  // Shows `text` in a box and remembers that a problem was reported.
  void ReportProblem(std::string_view text);
  bool ProblemReported() const { return problemReported_; }

 private:
  std::string Load(const char* section, const std::string& key);
  void Save(const char* section, const std::string& key, const std::string& value);

  std::string path_;
  CCommonUseFun common_;
  bool problemReported_ = false;
};

}  // namespace nvkit::toolreg
