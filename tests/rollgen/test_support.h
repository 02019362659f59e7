// Helpers of the RollGen tests: scratch folders, file bytes, running a program and the fixtures.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nvkit::rollgen::test {

// Names parameterised cases by their `name` field.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return info.param.name;
  }
};

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// A file in tests/rollgen/data.
std::string DataFile(const std::string& relative);
std::optional<std::string> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
void CopyFile(const std::string& from, const std::string& to);
// Every file below `folder`, as paths relative to it.
std::set<std::string> FilesUnder(const std::string& folder);
// The file's contents once it exists, polling for at most `boundMs`.
std::optional<std::string> WaitForFile(const std::string& path, int boundMs);

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in `workFolder` and waits for it; its output is captured
// through files outside `workFolder`.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workFolder);

// The stand-in generator installed as `name` in `folder`; it records its start in
// folder/generator-args once folder/release exists.
void InstallStandInGenerator(const std::string& folder, const std::string& name);

}  // namespace nvkit::rollgen::test
