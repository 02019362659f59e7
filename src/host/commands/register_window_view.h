// The register window as the IDE shows it, and the IDE's side of an edit: finding an item by the
// name the user gives and reading the value the user types.
#pragma once

#include <nvkit/agdi.h>

#include <optional>
#include <string>
#include <string_view>

#include "ide/ide_session.h"

namespace nvkit::host {

// One line per group and per item: the group's name, then each item indented by its level (two
// blanks for an item, four for a field of xPSR or FPSCR), its name padded to 12 characters and
// its value text as the driver formatted it. Items without a name are left out.
std::string RegisterWindowLines(const AgRegisterWindow& window);
// The line of one item.
std::string RegisterItemLine(const AgRegisterItem& item);
// The item named `name` (case-blind): its whole name, or either part of a name such as "R13 (SP)".
AgRegisterItem* FindRegisterItem(AgRegisterWindow& window, std::string_view name);
// The typed value: an integer (decimal or 0x hex) as its bits, or for a float item also a decimal
// fraction; nothing when the text is neither.
std::optional<AgValue> ParseItemValue(const AgRegisterItem& item, std::string_view text);

// nvdebug's register-window work on a connected session (exit status): print it, or edit one
// item and print it as the driver shows it afterwards.
int PrintRegisterWindow(IdeSession& session);
int EditRegisterItem(IdeSession& session, std::string_view name, std::string_view value);

}  // namespace nvkit::host
