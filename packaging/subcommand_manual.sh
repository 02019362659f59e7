#!/usr/bin/env bash
# Writes a help2man include file with a COMMANDS section: every subcommand's own --help (its
# options and arguments), and a level deeper for subcommands that have subcommands of their own.
# Usage: subcommand_manual.sh PROGRAM OUTPUT
set -euo pipefail
program="$1"
output="$2"

subcommands() {
  "$program" "$@" --help 2>/dev/null |
    sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([A-Za-z0-9_-][A-Za-z0-9_-]*\) .*/\1/p'
}

# roff-safe text of one command's --help, kept as it is laid out.
section() {
  echo ".SS \"$*\""
  echo ".nf"
  "$program" "$@" --help 2>&1 | sed -e 's/\\/\\e/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\&'/"
  echo ".fi"
}

{
  echo "[COMMANDS]"
  echo "Each command's own options, as its --help gives them."
  for command in $(subcommands); do
    section "$command"
    for inner in $(subcommands "$command"); do section "$command" "$inner"; done
  done
} > "$output"
