// nvsim as a child process on a socket in its own temporary folder. The constructor returns
// once the simulator reports its socket (or fails the test); the destructor stops it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace nvkit::e2e {

class SimulatorProcess {
 public:
  // Starts nvsim with `arguments` (plus --socket) and points NV_VHID_SOCKET at it.
  explicit SimulatorProcess(const std::vector<std::string>& arguments = {});
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  bool Running() const { return pid_ > 0; }
  const std::string& Socket() const { return socket_; }
  const std::string& Folder() const { return folder_; }

 private:
  bool WaitForSocketLine(int fd);

  pid_t pid_ = -1;
  std::string folder_;
  std::string socket_;
};

// A fresh temporary folder, removed with its contents by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace nvkit::e2e
