// Carries out one semihosting call of a halted target: reads the parameter block from target
// memory, does the work on the host and gives the value for R0. Host file access goes through a
// ConfinedDirectory and is refused without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "semihosting/confined_directory.h"
#include "semihosting/open_handles.h"
#include "semihosting/semihosting_ports.h"
#include "target/memory_port.h"

namespace nvkit::host::semihosting {

struct CallResult {
  uint32_t r0 = 0;
  std::optional<int> exitCode;  // set when the program ended (SYS_EXIT, SYS_EXIT_EXTENDED)
};

class SemihostingCalls {
 public:
  // `files` null: host file access is off. `commandLine` is what SYS_GET_CMDLINE gives.
  SemihostingCalls(MemoryPort& memory, Console& console, const ConfinedDirectory* files,
                   std::string commandLine = {});

  CallResult Call(uint32_t operation, uint32_t parameter);

 private:
  // The R0 of every call that does not end the program.
  uint32_t Result(uint32_t operation, uint32_t parameter);
  std::optional<std::vector<uint32_t>> Words(uint32_t address, std::size_t count);
  std::optional<std::string> Text(uint32_t address, uint32_t length);
  uint32_t Fail(uint32_t error);
  uint32_t Open(uint32_t parameter);
  uint32_t OpenHostFile(const std::string& name, uint32_t mode);
  uint32_t Close(uint32_t parameter);
  uint32_t WriteChar(uint32_t parameter);
  uint32_t WriteString(uint32_t parameter);
  uint32_t Write(uint32_t parameter);
  uint32_t Read(uint32_t parameter);
  uint32_t ReadChar();
  uint32_t IsTty(uint32_t parameter);
  uint32_t Seek(uint32_t parameter);
  uint32_t Length(uint32_t parameter);
  uint32_t Remove(uint32_t parameter);
  uint32_t Rename(uint32_t parameter);
  uint32_t CommandLine(uint32_t parameter);
  uint32_t HeapInfo(uint32_t parameter);
  CallResult Exit(uint32_t parameter, bool extended);
  // The handle, or null with errno EBADF recorded.
  OpenHandle* Handle(uint32_t number);
  bool FilesAllowed(const std::string& name);

  MemoryPort& memory_;
  Console& console_;
  const ConfinedDirectory* files_;
  std::string commandLine_;
  OpenHandles handles_;
  uint32_t errno_ = 0;
  bool toldFilesOff_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace nvkit::host::semihosting
