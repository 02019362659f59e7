// Keeping a loaded library's code for the whole process.
#pragma once

#include <string>

namespace nvkit::platform {

// Marks the library at `path`, already loaded by this process, never to be unloaded: its code
// stays when the last handle to it is closed (a window system keeps pointers into the libraries
// that registered types with it). False when it is not loaded.
bool KeepLoadedForProcess(const std::string& path);

}  // namespace nvkit::platform
