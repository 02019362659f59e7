// usbwriter-cli: bring-up and checks of ISP chips through the tool's own transport and command
// layer. Finds real chips through hidraw, or simulated ones when NV_VHID_SOCKET is set.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "platform/hid/access_doctor.h"
#include "platform/hid/virtual_bus_presence.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/chips/shipped_defaults.h"
#include "usbwriter/cli/cli_commands.h"
#include "usbwriter/cli/ledger_commands.h"
#include "usbwriter/cli/program_command.h"
#include "usbwriter/cli/usb_identifier.h"

// Builds one CLI11 app with the subcommands list, version, program, ledger (show and void), report
// and doctor, each filling its own options struct. Defaults are written into the structs before
// the options are registered, so CLI11 replaces them only when an option is given. After parsing,
// whichever subcommand was parsed decides which command runs, and its return value becomes the
// process exit code.
int main(int argc, char** argv) {
  namespace cli = nvkit::usbwriter::cli;
  namespace chips = nvkit::usbwriter::chips;
  CLI::App app{"usbwriter-cli - list, query and program the maker's ISP chips.", "usbwriter-cli"};
  // Exactly one subcommand must be named. ledger in turn requires one of show or void.
  app.require_subcommand(1);

  cli::ListOptions list;
  list.vendorId = chips::kMakerVendorId;
  CLI::App* listCommand =
      app.add_subcommand("list", "list the ISP chips with identifiers, serial and version bytes");
  // Vendor and product options pass through the UsbIdentifier transform before they are stored in
  // the 16-bit fields.
  listCommand->add_option("--vid", list.vendorId, "USB vendor identifier [the maker's]")
      ->transform(cli::UsbIdentifier());
  // productId stays empty unless --pid is given, and List then searches every product identifier
  // in the chip tables.
  listCommand
      ->add_option("--pid", list.productId, "product identifier [every one of the chip tables]")
      ->transform(cli::UsbIdentifier());

  cli::VersionOptions version;
  version.vendorId = chips::kMakerVendorId;
  CLI::App* versionCommand =
      app.add_subcommand("version", "boot-mode request and version query of one chip");
  versionCommand->add_option("--chip", version.chip, "chip name of the chip-name table")
      ->required();
  versionCommand->add_option("--vid", version.vendorId, "USB vendor identifier [the maker's]")
      ->transform(cli::UsbIdentifier());
  versionCommand->add_option("--pid", version.productId, "product identifier [the chip type's]")
      ->transform(cli::UsbIdentifier());
  versionCommand->add_option("--device", version.device, "index among the devices found [0]");

  cli::ProgramOptions program;
  program.vendorId = chips::kMakerVendorId;
  // The shipped password is the default, and --password replaces it.
  program.password = chips::kShippedIspPassword;
  CLI::App* programCommand = app.add_subcommand(
      "program", "erase, program and verify the chosen chips with an image; one line per device");
  programCommand->add_option("--chip", program.chip, "chip name of the chip-name table")
      ->required();
  programCommand->add_option("--file", program.file, "image: .NVF (8-bit chips), .hex or .bin")
      ->required();
  programCommand->add_option("--vid", program.vendorId, "USB vendor identifier [the maker's]")
      ->transform(cli::UsbIdentifier());
  programCommand->add_option("--pid", program.productId, "product identifier [the chip type's]")
      ->transform(cli::UsbIdentifier());
  programCommand->add_option("--password", program.password, "ISP password, eight digits");
  // Levels outside 0..3, which match the four entries of kSecurityWords, are rejected at parse
  // time.
  programCommand->add_option("--cs", program.codeSecurity, "code security level (32-bit chips)")
      ->check(CLI::Range(0, 3));
  programCommand->add_option("--rolling-code", program.rollingCode,
                             "rolling-code settings file: each chip gets its own value");
  programCommand->add_option("--ledger", program.ledger,
                             "where the values handed out are kept: sqlite:PATH or "
                             "postgresql://... [the settings' Ledger=, else FILE.ledger.sqlite]");
  programCommand->add_option("--station", program.station,
                             "this station's name in the ledger [the host name]");
  programCommand->add_option("--devices", program.devices, "all, or device indexes 0,2,... [all]");
  // The flags are collected into local booleans and mapped to an AnswerPolicy only after parsing.
  // excludes makes giving both a parse error, and giving neither leaves program.answers as
  // ProgramOptions initializes it.
  bool yes = false;
  bool no = false;
  CLI::Option* yesFlag = programCommand->add_flag("--yes", yes, "answer every question Yes");
  programCommand->add_flag("--no", no, "answer every question No")->excludes(yesFlag);
  programCommand->add_flag("--parallel", program.parallel,
                           "program the chosen devices at the same time, one worker each");

  cli::LedgerShowOptions ledgerShow;
  cli::LedgerVoidOptions ledgerVoid;
  cli::ReportOptions report;
  CLI::App* ledgerCommand =
      app.add_subcommand("ledger", "the rolling values handed out, and an operator's decision");
  ledgerCommand->require_subcommand(1);
  CLI::App* showCommand = ledgerCommand->add_subcommand("show", "list the values handed out");
  showCommand->add_flag("--pending", ledgerShow.pendingOnly,
                        "only values reserved and never confirmed or failed");
  CLI::App* voidCommand = ledgerCommand->add_subcommand(
      "void", "give up a reserved or failed value for good (it is never handed out)");
  voidCommand->add_option("VALUE", ledgerVoid.value, "the value, hexadecimal")->required();
  voidCommand->add_option("--note", ledgerVoid.note, "the reason, kept with the value");
  CLI::App* reportCommand =
      app.add_subcommand("report", "the production log: one row per device run");
  reportCommand->add_option("--since", report.since, "from this date or time on (UTC)");
  reportCommand->add_option("--station", report.station, "only this station's runs");
  reportCommand->add_option("--format", report.format, "table, csv or json [table]");
  // The three ledger-reading commands share --ledger and --rolling-code. Each is bound through a
  // pointer to its own LedgerChoice, so copying the pair in the loop still binds the real struct.
  for (auto [command, choice] : {std::pair{showCommand, &ledgerShow.choice},
                                 std::pair{voidCommand, &ledgerVoid.choice},
                                 std::pair{reportCommand, &report.choice}}) {
    command->add_option("--ledger", choice->ledger, "sqlite:PATH or postgresql://...");
    command->add_option("--rolling-code", choice->rollingCode,
                        "settings file: its ledger and its series");
  }

  uint16_t doctorVendor = chips::kMakerVendorId;
  CLI::App* doctorCommand = app.add_subcommand(
      "doctor",
      "check what stops this user from using the ISP chips over USB: chips attached, hidraw "
      "nodes and their access rights, udev rules, another program holding them");
  doctorCommand->add_option("--vid", doctorVendor, "USB vendor identifier [the maker's]")
      ->transform(cli::UsbIdentifier());

  // On a parse error or --help, CLI11_PARSE returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);
  namespace hid = nvkit::platform::hid;
  // doctor runs before the virtual-bus check, so it can report a broken bus instead of stopping on
  // it. Findings about the virtual bus take precedence, and only when there are none are the
  // hidraw devices' access rights examined.
  if (doctorCommand->parsed()) {
    std::vector<hid::DoctorFinding> findings = hid::ExamineVirtualBus("ISP chip", doctorVendor);
    if (findings.empty()) findings = hid::ExamineDeviceAccess("ISP chip", doctorVendor, 0, {});
    return hid::PrintFindings(findings);
  }
  // Every other command stops with exit code 1 when the virtual bus reports a problem.
  if (const std::string problem = hid::VirtualBusProblem(); !problem.empty()) {
    std::fprintf(stderr, "usbwriter-cli: %s\n", problem.c_str());
    return 1;
  }
  if (listCommand->parsed()) return cli::List(list, stdout);
  if (programCommand->parsed()) {
    if (yes) program.answers = cli::AnswerPolicy::kYes;
    if (no) program.answers = cli::AnswerPolicy::kNo;
    return cli::Program(program, stdout);
  }
  if (showCommand->parsed()) return cli::LedgerShow(ledgerShow, stdout);
  if (voidCommand->parsed()) return cli::LedgerVoid(ledgerVoid, stdout);
  if (reportCommand->parsed()) return cli::Report(report, stdout);
  // require_subcommand(1) holds, and every other command was checked above, so reaching this line
  // means version was parsed.
  return cli::Version(version, stdout);
}
