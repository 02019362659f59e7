/*
 * String helpers for paths that accept both '\\' and '/' as separators, plus lookups of where the
 * running executable and loaded modules live, where temporary files go, and what a shared library
 * file is called here.
 */
#include "platform/paths.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/text_basics.h"

namespace nvkit::platform {

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

std::size_t LastSeparator(std::string_view path) {
  return path.find_last_of("\\/");
}

std::string ParentPath(std::string_view path) {
  const std::size_t cut = LastSeparator(path);
  // "dir/file.ini" gives "dir"; a path without any separator gives "".
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string FileName(std::string_view path) {
  const std::size_t cut = LastSeparator(path);
  // A path ending in a separator gives "".
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // With an empty folder the name comes back unchanged, leading separators included.
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  if (!IsPathSeparator(joined.back())) joined += kPathSeparator;
  while (!name.empty() && IsPathSeparator(name.front())) name.remove_prefix(1);
  joined += name;
  return joined;
}

std::string ToNativeSeparators(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = kPathSeparator;
  }
  return native;
}

std::string ExecutablePath() {
  std::array<char, 4096> buffer{};
  // readlink does not terminate the string, so the returned length bounds it. Paths longer than
  // 4095 bytes come back cut.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  link_map* module = nullptr;
  // RTLD_DL_LINKMAP makes dladdr1 also return the link map entry of the module containing
  // `address`.
  if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
      module == nullptr) {
    return {};
  }
  // The main program's link map has an empty name; the loader only knows it by argv[0].
  if (module->l_name == nullptr || module->l_name[0] == '\0') return ExecutablePath();
  // realpath allocates with malloc, hence the std::free deleter. If resolving fails, the loader's
  // name is returned as it stands.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(module->l_name, nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : std::string(module->l_name);
}

std::string TempFolder() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  std::string folder = (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
                           ? std::string(fromEnvironment)
                           : std::string("/tmp");
  while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
  return folder;
}

std::string SharedLibraryFileName(std::string_view stem) {
  // The suffix check ignores case, so "x.SO" comes back as it is. "foo.dll" gives "foo.so" and
  // "foo" gives "foo.so".
  if (EndsWithIgnoreCase(stem, ".so")) return std::string(stem);
  if (EndsWithIgnoreCase(stem, ".dll")) stem.remove_suffix(4);
  return std::string(stem) + ".so";
}

}  // namespace nvkit::platform
