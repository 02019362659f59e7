/*
 * Maps an address to its function and source line with libdwfl in offline mode. The constructor
 * reports the ELF file into a Dwfl session owned by Module. Describe finds the enclosing function
 * symbol and the line-table entry, and LocationText puts the formatted address first. A file that
 * could not be reported leaves no module, and every answer is empty.
 */
#include "commands/source_location.h"

#include <elfutils/libdwfl.h>
#include <fmt/format.h>

#include <optional>

namespace nvkit::host {

struct SourceLocator::Module {
  Dwfl* session = nullptr;
  Dwfl_Module* program = nullptr;
  // The module belongs to the session, so ending the session is the only cleanup.
  ~Module() {
    if (session != nullptr) dwfl_end(session);
  }
};

namespace {

char* noDebuginfoPath = nullptr;

const Dwfl_Callbacks kOfflineCallbacks = {nullptr, dwfl_standard_find_debuginfo,
                                          dwfl_offline_section_address, &noDebuginfoPath};

// The function symbol covering `address` (Thumb bit cleared); mapping symbols ($t, $d) are not
// functions and are passed over.
std::optional<std::string> FunctionAt(Dwfl_Module* program, uint32_t address) {
  const int count = dwfl_module_getsymtab(program);
  std::optional<std::string> best;
  GElf_Addr bestStart = 0;
  // Index 0 of an ELF symbol table is the null symbol, so the scan starts at 1.
  for (int i = 1; i < count; ++i) {
    GElf_Sym symbol{};
    GElf_Addr value = 0;
    const char* name =
        dwfl_module_getsym_info(program, i, &symbol, &value, nullptr, nullptr, nullptr);
    if (name == nullptr || GELF_ST_TYPE(symbol.st_info) != STT_FUNC) continue;
    // Thumb function symbols carry bit 0 set: 0x12B starts at 0x12A.
    const GElf_Addr start = value & ~GElf_Addr{1};
    // A sized symbol covers [start, start + size). A zero-size one counts only if it starts no
    // earlier than the current best. Among matches the latest start wins.
    const bool covers = address >= start && (address < start + symbol.st_size ||
                                             (symbol.st_size == 0 && start >= bestStart));
    if (covers && (!best || start >= bestStart)) {
      best = name;
      bestStart = start;
    }
  }
  return best;
}

}  // namespace

SourceLocator::SourceLocator(const std::string& elfPath) {
  if (elfPath.empty()) return;
  auto module = std::make_unique<Module>();
  module->session = dwfl_begin(&kOfflineCallbacks);
  if (module->session == nullptr) return;
  // An fd of -1 lets libdwfl open the file by name.
  module->program = dwfl_report_offline(module->session, "", elfPath.c_str(), -1);
  // Reporting must be ended before any lookup on the session.
  dwfl_report_end(module->session, nullptr, nullptr);
  // On failure the unique_ptr destroys the Module here, ending the session.
  if (module->program != nullptr) module_ = std::move(module);
}

SourceLocator::~SourceLocator() = default;

std::string SourceLocator::Describe(uint32_t address) const {
  if (!module_) return "";
  const std::optional<std::string> function = FunctionAt(module_->program, address);
  std::string text = function ? fmt::format("<{}>", *function) : "";
  Dwfl_Line* line = dwfl_module_getsrc(module_->program, address);
  int number = 0;
  const char* file =
      line != nullptr ? dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr) : nullptr;
  // With both parts the text is "<main> (main.c:12)". With no function symbol it is "(main.c:12)".
  if (file != nullptr && number > 0) {
    text += fmt::format("{}({}:{})", text.empty() ? "" : " ", file, number);
  }
  return text;
}

std::string LocationText(const SourceLocator& locator, uint32_t address) {
  const std::string described = locator.Describe(address);
  return described.empty() ? fmt::format("0x{:08X}", address)
                           : fmt::format("0x{:08X} {}", address, described);
}

}  // namespace nvkit::host
