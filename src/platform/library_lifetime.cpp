#include "platform/library_lifetime.h"

#include <dlfcn.h>

namespace nvkit::platform {

bool KeepLoadedForProcess(const std::string& path) {
  // Loads nothing: takes one more reference with the no-delete mark and drops it again.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace nvkit::platform
