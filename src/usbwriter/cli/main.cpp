// usbwriter-cli: bring-up and checks of ISP chips through the tool's own transport and command
// layer. Finds real chips through hidraw, or simulated ones when NV_VHID_SOCKET is set.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/cli/cli_commands.h"

int main(int argc, char** argv) {
  namespace cli = nvkit::usbwriter::cli;
  namespace chips = nvkit::usbwriter::chips;
  CLI::App app{"usbwriter-cli - list the maker's ISP chips and query their boot firmware.",
               "usbwriter-cli"};
  app.require_subcommand(1);

  cli::ListOptions list;
  list.vendorId = chips::kMakerVendorId;
  CLI::App* listCommand =
      app.add_subcommand("list", "list the ISP chips with identifiers, serial and version bytes");
  listCommand->add_option("--vid", list.vendorId, "USB vendor identifier [the maker's]");
  listCommand->add_option("--pid", list.productId,
                          "product identifier [every one of the chip tables]");

  cli::VersionOptions version;
  version.vendorId = chips::kMakerVendorId;
  CLI::App* versionCommand =
      app.add_subcommand("version", "boot-mode request and version query of one chip");
  versionCommand->add_option("--chip", version.chip, "chip name of the chip-name table")
      ->required();
  versionCommand->add_option("--vid", version.vendorId, "USB vendor identifier [the maker's]");
  versionCommand->add_option("--pid", version.productId, "product identifier [the chip type's]");
  versionCommand->add_option("--device", version.device, "index among the devices found [0]");

  CLI11_PARSE(app, argc, argv);
  if (listCommand->parsed()) return cli::List(list, stdout);
  return cli::Version(version, stdout);
}
