// Programs a bench runs as the user would (nvsim, nvdebug): started with their output in a file
// and standard input from /dev/null, then waited for with their resource use.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace nvkit::bench {

// Starts `arguments` (the program's path, or a name looked up in PATH, first) with standard output and error into the file
// `out`; -1 when it could not be started.
pid_t SpawnProcess(std::vector<std::string> arguments, const std::string& out);
// Waits for `pid`: its exit status (-1 when it did not exit), its resource use into `usage`
// unless null.
int WaitForProcess(pid_t pid, rusage* usage = nullptr);
// nvsim at `path` with `arguments` on the bus socket `socket`, its output into `out`; once the
// socket is there, NV_VHID_SOCKET points at it. -1 when it did not come up within 10 s.
pid_t StartSimulator(const std::string& path, std::vector<std::string> arguments,
                     const std::string& socket, const std::string& out);

}  // namespace nvkit::bench
