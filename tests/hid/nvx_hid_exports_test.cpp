// NvxHidCtrlLib's exports: the ordinal table names exactly the library's sixteen functions.
#include <gtest/gtest.h>
#include <nvkit/nvx_hid.h>

#include <string>

#include "hidbridge/export_table.h"
#include "platform/dynamic_library.h"

namespace nvkit::hidbridge {
namespace {

// Function addresses as integers, so the linked functions can be compared with symbols resolved
// from the loaded library.
template <typename Function>
uintptr_t Address(Function* function) {
  return reinterpret_cast<uintptr_t>(function);
}

TEST(NvxHidExports, OrdinalTableMatchesTheExportedFunctions) {
  // In ordinal order, as declared in nvx_hid.h.
  const std::array<uintptr_t, 16> linked{
      Address(NVX_GetHIDCount),       Address(NVX_OpenHID),
      Address(NVX_CloseHID),          Address(NVX_GetHIDInfo),
      Address(NVX_OpenHIDMonitor1),   Address(NVX_OpenHIDMonitor2),
      Address(NVX_HIDReportOut),      Address(NVX_CloseHIDMonitor1),
      Address(NVX_CloseHIDMonitor2),  Address(NVX_OpenHIDWithID),
      Address(NVX_ToRegisterHwnd),    Address(NVX_HIDReportIn),
      Address(NVX_HIDSetFeature),     Address(NVX_HIDReportOutSetFeature),
      Address(NVX_SetCommtex_Status), Address(NVX_Commtex_Status)};
  platform::DynamicLibrary library;
  ASSERT_TRUE(library.Load(NVX_HID_LIBRARY_PATH)) << library.Error();
  // Ordinals start at 1, so ordinal n is compared with linked[n - 1]; each ordinal's name must
  // resolve to the very function the test links, tying name and ordinal to one function.
  for (unsigned ordinal = 1; ordinal <= kExportsByOrdinal.size(); ++ordinal) {
    const std::string name(ExportName(ordinal));
    void* symbol = library.Symbol(name.c_str());
    ASSERT_NE(symbol, nullptr) << name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(symbol), linked[ordinal - 1]) << "ordinal " << ordinal;
  }
  // Ordinals outside 1 to 16 have no name.
  EXPECT_TRUE(ExportName(0).empty());
  EXPECT_TRUE(ExportName(17).empty());
}

TEST(NvxHidExports, InternalsStayHidden) {
  platform::DynamicLibrary library;
  ASSERT_TRUE(library.Load(NVX_HID_LIBRARY_PATH)) << library.Error();
  // The library must not export this internal C++ symbol, yet must export these two C functions,
  // which are not among the sixteen in the ordinal table.
  EXPECT_EQ(library.Symbol("_ZN5nvkit9hidbridge5StateEv"), nullptr);  // nvkit::hidbridge::State()
  EXPECT_NE(library.Symbol("NVX_ClaimCommtex"), nullptr);
  EXPECT_NE(library.Symbol("NVX_GetLastOpenError"), nullptr);
}

}  // namespace
}  // namespace nvkit::hidbridge
