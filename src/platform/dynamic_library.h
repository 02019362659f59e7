// Run-time library loading (LoadLibrary / GetProcAddress / FreeLibrary).
#pragma once

#include <string>

namespace nvkit::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads by path; false with Error() set on failure. Closes what was loaded before.
  bool Load(const std::string& path);
  void Close();
  bool IsLoaded() const { return handle_ != nullptr; }
  // The symbol's address, or nullptr with Error() set.
  void* Symbol(const char* name);
  template <typename FunctionPointer>
  FunctionPointer Lookup(const char* name) {
    return reinterpret_cast<FunctionPointer>(Symbol(name));
  }
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace nvkit::platform
