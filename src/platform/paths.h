// Path helpers. Reading accepts both '\' and '/' as separators (paths from Windows projects carry
// backslashes); joining writes '/'. Where a Windows rule cuts "at the last backslash" we cut at
// the last separator of either kind.
#pragma once

#include <string>
#include <string_view>

namespace nvkit::platform {

inline constexpr char kPathSeparator = '/';

bool IsPathSeparator(char c);
// Position of the last '\' or '/', or std::string_view::npos.
std::size_t LastSeparator(std::string_view path);
// Everything before the last separator; "" when there is none.
std::string ParentPath(std::string_view path);
// Everything after the last separator; the whole path when there is none.
std::string FileName(std::string_view path);
// folder + '/' + name, without doubling a separator; name alone when folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name);
// Backslashes turned into '/'.
std::string ToNativeSeparators(std::string_view path);

// Full path of the running executable ("" if unknown).
std::string ExecutablePath();
// Full path of the executable or shared library that contains `address` ("" if unknown).
std::string ModulePathOf(const void* address);
// The temporary folder ($TMPDIR, else /tmp), without a trailing separator.
std::string TempFolder();
// The platform file name of a shared library named `stem` in the Windows material
// ("NvxHidCtrlLib" or "NvxHidCtrlLib.dll" -> "NvxHidCtrlLib.so").
std::string SharedLibraryFileName(std::string_view stem);

}  // namespace nvkit::platform
