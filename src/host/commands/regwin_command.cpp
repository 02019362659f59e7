// nvdebug regwin [NAME VALUE]: connect, show the driver's register window (groups and items as
// the driver's display function writes them), optionally change one item first, disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstring>

#include "commands/host_command.h"
#include "commands/number_argument.h"
#include "platform/text_basics.h"

namespace nvkit::host {
namespace {

struct RegwinArguments {
  std::string name;
  std::string value;
};

std::string_view ItemName(const AgRegisterItem& item) {
  return std::string_view(item.name, strnlen(item.name, sizeof(item.name)));
}

AgRegisterItem* FindItem(const AgRegisterWindow& window, std::string_view name) {
  for (uint32_t i = 0; i < window.itemCount; ++i) {
    if (platform::EqualsIgnoreCase(ItemName(window.items[i]), name)) return &window.items[i];
  }
  return nullptr;
}

int ChangeItem(IdeSession& session, const AgRegisterWindow& window,
               const RegwinArguments& arguments) {
  AgRegisterItem* item = FindItem(window, arguments.name);
  if (item == nullptr) {
    fmt::print(stderr, "nvdebug: the register window has no item {}\n", arguments.name);
    return 1;
  }
  AgValue value{};
  value.u32 = *ParseNumber(arguments.value);
  const int32_t taken = window.change(item, &value);
  session.Pump();
  if (taken != 1) {
    fmt::print(stderr, "nvdebug: the driver did not take {} = {}\n", arguments.name,
               arguments.value);
    return 1;
  }
  return 0;
}

void PrintWindow(IdeSession& session, const AgRegisterWindow& window) {
  window.display(nullptr, AG_REGWIN_REFRESH);
  for (uint32_t g = 0; g < window.groupCount; ++g) {
    const AgRegisterGroup& group = window.groups[g];
    const char* name = group.name;  // a packed field: copied, not referred to
    fmt::print("[{}]\n", name != nullptr ? name : "");
    for (uint32_t i = 0; i < window.itemCount; ++i) {
      AgRegisterItem& item = window.items[i];
      if (item.group != g) continue;
      window.display(&item, 0);
      fmt::print("{}: {}\n", ItemName(item),
                 std::string_view(item.text, strnlen(item.text, sizeof(item.text))));
    }
  }
  session.Pump();
}

int ShowRegisterWindow(IdeSession& session, const RegwinArguments& arguments) {
  const AgRegisterWindow* window = session.RegisterWindow();
  if (window == nullptr || window->display == nullptr || window->change == nullptr) {
    fmt::print(stderr, "nvdebug: the driver described no register window\n");
    return 1;
  }
  if (!arguments.name.empty() && ChangeItem(session, *window, arguments) != 0) return 1;
  PrintWindow(session, *window);
  return 0;
}

}  // namespace

void AddRegwinCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "regwin",
      "Connect, print the driver's register window by group (after setting item NAME to VALUE "
      "when given), and disconnect");
  auto arguments = std::make_shared<RegwinArguments>();
  command->add_option("NAME", arguments->name, "register window item to change");
  command->add_option("VALUE", arguments->value, "its new value")->check(NumberText());
  command->callback([&options, arguments] {
    if (arguments->name.empty() != arguments->value.empty()) {
      throw CLI::ValidationError("regwin", "NAME and VALUE go together");
    }
    throw CLI::RuntimeError(RunConnected(options, [arguments](IdeSession& session) {
      return ShowRegisterWindow(session, *arguments);
    }));
  });
}

}  // namespace nvkit::host
