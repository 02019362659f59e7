#!/usr/bin/env bash
# Runs the command blocks of README.md as written, so the README cannot drift from the programs.
#
# Usage: readme_blocks.sh README BUILD_DIR [SCENARIO...]
#
# Every indented command block of the README carries a marker comment right above it:
#   <!-- readme-test SCENARIO -->         run it; blocks of one scenario run in order in one shell
#   <!-- readme-test SCENARIO             directives, one a line, until the closing -->
#   expect REGEX                          the block's output has a line matching REGEX (grep -E)
#   status N                              the block's last command exits N (default: every
#                                         command exits 0)
#   -->
#   <!-- readme-skip NAME: why -->        not run here (real USB, sudo, a window waiting for a user)
# A block without a marker fails the run. Each scenario runs in a scratch folder where
# `build/default` is the build under test, `/tmp/` is the scratch folder's own tmp, HOME is fresh
# and no display is set (as in a terminal on a server); programs it starts in the background end
# with it. Nothing else of the text is changed.
set -uo pipefail

readme="$(realpath "$1")"
build="$(realpath "$2")"
shift 2
wanted=("$@")
source_root="$(dirname "$readme")"
work="$(mktemp -d "${TMPDIR:-/tmp}/readme.XXXXXX")"
[ -n "${README_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/blocks"

# Split the README into blocks/NNN.sh (the block without its indent) and an index line per
# block: number, kind (test|skip), scenario or name, README line, directives file.
awk -v out="$work/blocks" '
  function flush() {
    if (block == "") return
    n++
    file = sprintf("%s/%03d.sh", out, n)
    printf "%s", block > file; close(file)
    dfile = sprintf("%s/%03d.directives", out, n)
    printf "%s", marker_directives > dfile; close(dfile)
    if (marker_kind == "") {
      printf "%03d\tunmarked\t-\t%d\t%s\n", n, block_line, dfile
    } else {
      printf "%03d\t%s\t%s\t%d\t%s\n", n, marker_kind, marker_name, block_line, dfile
    }
    block = ""; marker_kind = ""; marker_name = ""; marker_directives = ""
  }
  /^<!-- readme-(test|skip) / {
    flush()
    line = $0
    sub(/^<!-- readme-/, "", line)
    marker_kind = line; sub(/ .*/, "", marker_kind)
    marker_name = line; sub(/^[a-z]+ /, "", marker_name); sub(/ *-->.*$/, "", marker_name)
    sub(/:.*$/, "", marker_name)
    in_marker = ($0 !~ /-->/)
    next
  }
  in_marker {
    if ($0 ~ /-->/) { in_marker = 0; next }
    marker_directives = marker_directives $0 "\n"
    next
  }
  /^    / && (prev_blank || block != "") {
    if (block == "") block_line = NR
    text = $0; sub(/^    /, "", text)
    block = block text "\n"
    prev_blank = 0
    next
  }
  /^[[:space:]]*$/ { if (block != "") flush(); prev_blank = 1; next }
  {
    flush()
    prev_blank = 0
    # Prose between a marker and its block drops the marker.
    if (marker_kind != "" && $0 !~ /^<!--/) { marker_kind = ""; marker_name = ""; marker_directives = "" }
  }
  END { flush() }
' "$readme" > "$work/index"

failed=0
passed=0
skipped=0

chosen() {
  [ ${#wanted[@]} -eq 0 ] && return 0
  local w
  for w in "${wanted[@]}"; do [ "$w" = "$1" ] && return 0; done
  return 1
}

# The scenario's own folder: build/default is the build under test, docs/ a fresh folder.
prepare_scenario_folder() {
  local dir="$1"
  mkdir -p "$dir/build" "$dir/tmp" "$dir/home" "$dir/docs/pictures"
  ln -s "$build" "$dir/build/default"
  ln -s "$source_root/fixtures" "$dir/fixtures"
}

# Writes the scenario's script: each block sourced in turn in one shell, with markers around its
# output, stopping at the first block that fails.
write_scenario_script() {
  local scenario="$1" dir="$2" script="$3"
  {
    echo 'set -o pipefail'
    echo 'trap "kill \$(jobs -p) 2>/dev/null; wait 2>/dev/null" EXIT'
    echo "cd '$dir'"
    while IFS=$'\t' read -r number kind name line directives; do
      [ "$kind" = test ] && [ "$name" = "$scenario" ] || continue
      local status
      status="$(sed -n 's/^status //p' "$directives" | head -1)"
      sed "s#/tmp/#$dir/tmp/#g" "$work/blocks/$number.sh" > "$dir/block-$number.sh"
      echo "echo '@@begin $number'"
      if [ -n "$status" ]; then
        echo "source '$dir/block-$number.sh'; rc=\$?"
        echo "[ \$rc -eq $status ] || { echo \"@@fail $number exit \$rc, README says $status\"; exit 1; }"
      else
        echo "set -e; source '$dir/block-$number.sh'; set +e"
      fi
      echo "sleep 0.2; echo '@@end $number'"
    done < "$work/index"
    echo 'exit 0'
  } > "$script"
}

check_expectations() {
  local number="$1" directives="$2" log="$3" line_no="$4"
  local output ok=0
  output="$(sed -n "/^@@begin $number\$/,/^@@end $number\$/p" "$log")"
  while IFS= read -r pattern; do
    [ -n "$pattern" ] || continue
    if ! grep -Eq -- "$pattern" <<<"$output"; then
      echo "README line $line_no: no output line matches: $pattern"
      ok=1
    fi
  done < <(sed -n 's/^expect //p' "$directives")
  return $ok
}

run_scenario() {
  local scenario="$1"
  local dir="$work/$scenario"
  prepare_scenario_folder "$dir"
  write_scenario_script "$scenario" "$dir" "$dir/scenario.sh"
  local log="$dir/output.log"
  (
    cd "$dir"
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM NV_VHID_SOCKET XDG_CONFIG_HOME
    export HOME="$dir/home"
    exec timeout -k 5 300 bash "$dir/scenario.sh"
  ) >"$log" 2>&1 </dev/null
  local rc=$?
  local bad=0
  if [ $rc -ne 0 ]; then bad=1; fi
  while IFS=$'\t' read -r number kind name line directives; do
    [ "$kind" = test ] && [ "$name" = "$scenario" ] || continue
    if ! grep -q "^@@end $number\$" "$log"; then
      echo "README line $line: block did not complete (scenario $scenario, exit $rc)"
      bad=1
      break
    fi
    check_expectations "$number" "$directives" "$log" "$line" || bad=1
  done < "$work/index"
  if [ $bad -ne 0 ]; then
    echo "---- scenario $scenario: output ----"
    grep -v '^@@' "$log" | tail -60
    echo "---- end of $scenario ----"
    failed=$((failed + 1))
    echo "FAILED $scenario"
  else
    passed=$((passed + 1))
    echo "ok     $scenario"
  fi
}

while IFS=$'\t' read -r number kind name line directives; do
  if [ "$kind" = unmarked ]; then
    echo "README line $line: command block without a readme-test or readme-skip marker"
    failed=$((failed + 1))
  fi
done < "$work/index"

while IFS=$'\t' read -r number kind name line directives; do
  [ "$kind" = skip ] || continue
  chosen "$name" || continue
  echo "skip   $name (README line $line)"
  skipped=$((skipped + 1))
done < "$work/index"

for scenario in $(awk -F'\t' '$2 == "test" && !seen[$3]++ { print $3 }' "$work/index"); do
  chosen "$scenario" || continue
  run_scenario "$scenario"
done

echo "$passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ]
