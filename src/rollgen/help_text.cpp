/*
 * Holds RollGen's manual page as one raw string and decides whether a command line asks for it.
 * main checks IsHelpRequest before it parses any arguments, so a help request never reaches the
 * run: it prints only this page and exits with success. The page describes the run's positional
 * arguments, printed lines, files and exit codes, so a change to that behaviour needs a matching
 * edit here.
 */
#include "rollgen/help_text.h"

namespace nvkit::rollgen {

namespace {

// A raw string literal, so quotes and backslashes in the page need no escaping. The text ends with
// a newline just before the closing delimiter, so printing it leaves the cursor on a fresh line.
constexpr std::string_view kManualPage = R"(NAME
       RollGen - turn an Intel HEX file into a ROM image for rolling-code production

SYNOPSIS
       RollGen chip hexfile [mode [binname [binfolder]]]
       RollGen --help

DESCRIPTION
       RollGen builds the ROM image of chip from the data records of hexfile, writes
       it as a .BIN file of the chip's ROM size and prints its checksum. Unused ROM
       holds the fill byte of the mode. Chips whose names begin with NVQ8 or QTX (in
       any case) have 8-bit ROM words; all others have 32-bit words.

       The arguments are taken by position; there are no options. Any other number
       of arguments ends RollGen at once without output.

ARGUMENTS
       chip       Chip name: the section of Hex_RomSize.ini that holds its RomSize.
       hexfile    The Intel HEX file. Only data records (type 00) with 16-bit
                  addresses are used; a BIN file is written only when the path
                  contains ".hex" (in any case).
       mode       0, F, 0RC, FRC, 0RW or FRW, in any case (omitted: F).
                    0...  fill unused ROM with 0x00
                    F...  fill unused ROM with 0xFF
                    ..RC  also start the rolling-code generator
                    ..RW  also write the .WRT and .RED bit-text images
       binname    Name of the BIN file without extension; NULL keeps the hex
                  file's name.
       binfolder  Folder of the BIN file; NULL keeps the hex file's folder. The
                  folder must exist and is joined to the name as written, so end it
                  with a separator.

OUTPUT
       HexConvertVer = <version>     the [VERSION] Ver value of Hex_RomSize.ini
       CheckSum = 0x<hhhh>           8-bit chips: sum of the BIN bytes; 32-bit
                                     chips: sum of its 16-bit little-endian words;
                                     in the RW modes: the sum of the .RED records

       The RW modes write hexfile.WRT and hexfile.RED: one line per ROM word, a
       16-digit binary index and the word's bits, ending in CR LF. The .RED file
       ends with the line SUM=<hex>.

       The RC modes start the generator beside RollGen ("Norvane NVE500 MCU Rolling
       Code Generator" for 8-bit chips, "Norvane 32-bit MCU Rolling Code Generator"
       otherwise, with or without .exe) with three arguments: the INI path of the
       hex file, the INI path of a renamed or relocated BIN file (or an empty
       argument), and the RomSize text. RollGen does not wait for it.

FILES
       Hex_RomSize.ini beside RollGen:
           [VERSION]
           Ver=<converter version>
           [<chip>]
           RomSize=<ROM size in hex, without 0x, at most 10000>

EXIT STATUS
       0   the files were written
       1   the run ended on an error (its line or message says which)
       2   wrong number of arguments
)";

}  // namespace

// Only a lone argument counts, matched exactly and with case: "RollGen -h" is a request, but
// "RollGen -H" falls through to argument parsing and ends as a usage error. With more words,
// "--help" is simply taken as the chip name.
bool IsHelpRequest(int argc, const char* const* argv) {
  if (argc != 2) return false;
  const std::string_view word = argv[1];
  return word == "--help" || word == "-h";
}

// The view points at a constant with static storage, so it stays valid for the whole program.
std::string_view ManualPage() {
  return kManualPage;
}

}  // namespace nvkit::rollgen
