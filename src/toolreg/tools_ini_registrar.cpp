#include "toolreg/tools_ini_registrar.h"

#include "platform/file_text.h"
#include "platform/message_box.h"
#include "platform/text_basics.h"
#include "toolreg/driver_key_list.h"
#include "toolreg/driver_registration.h"

namespace nvkit::toolreg {

namespace {
constexpr char kIllegalContent[] = "Illegal INI content!";
}  // namespace

void ToolsIniRegistrar::ReportProblem(std::string_view text) {
  problemReported_ = true;
  platform::MessageBox(text, kCaption, platform::MB_OK);
}

std::string ToolsIniRegistrar::Load(const char* section, const std::string& key) {
  return common_.LoadIniItem(section, key, path_, false);
}

void ToolsIniRegistrar::Save(const char* section, const std::string& key,
                             const std::string& value) {
  // A failed write has shown its own box; the run goes on with the next one.
  if (common_.SaveIniItem(section, key, value, path_, false) == 0) problemReported_ = true;
}

bool ToolsIniRegistrar::UpdateExistingRegistration() {
  const auto text = platform::ReadWholeFile(path_);
  if (!text) return false;
  const auto registered = FindRegisteredKey(*text);
  if (!registered) return false;

  const std::string cpuDll = Load(kArmSection, kCpuDllKey);
  // A plain substring test, as the IDE's own tools do: TDRV50 counts as naming TDRV5.
  if (cpuDll.empty() || cpuDll.find(registered->key) != std::string::npos) return true;

  const ListParts parts = SplitAtLastCloseParen(cpuDll);
  const auto updated = InsertDriverKey(registered->number, parts.list, parts.tail);
  if (!updated) {
    ReportProblem(kIllegalContent);
    return true;
  }
  Save(kArmSection, kCpuDllKey, *updated);
  Save(kArmAdsSection, kCpuDllKey, *updated);
  return true;
}

bool ToolsIniRegistrar::AddNewRegistration() {
  const std::string cpuDll = Load(kArmSection, kCpuDllKey);
  // Without a ')' there is no driver list to join: the driver stays unregistered, which is a
  // failure to report, not a success.
  if (cpuDll.empty() || cpuDll.rfind(')') == std::string::npos) return false;

  const ListParts parts = SplitAtLastCloseParen(cpuDll);
  const std::string lastEntry = LastListEntry(parts.list);
  const std::string lastValue = Load(kArmSection, lastEntry);
  const std::size_t prefix = lastEntry.find(kDriverKeyPrefix);
  if (prefix == std::string::npos) return false;

  const long long lastNumber = platform::LeadingInteger(
      std::string_view(lastEntry).substr(prefix + sizeof(kDriverKeyPrefix) - 1));
  const std::string newKey = DriverKeyName(lastNumber + 1);
  const std::string newList = parts.list + "," + newKey + parts.tail;
  for (const char* section : {kArmSection, kArmAdsSection}) {
    Save(section, kCpuDllKey, newList);
    Save(section, lastEntry, lastValue);
    Save(section, newKey, kDriverText);
  }
  return true;
}

}  // namespace nvkit::toolreg
