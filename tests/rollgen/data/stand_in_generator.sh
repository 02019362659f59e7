#!/bin/sh
# Stand-in for the rolling-code generator: once the file "release" appears beside it (bounded
# wait), records how it was started into "generator-args" beside it: whether it was released,
# where its standard output goes, the argument count and each argument in brackets.
here=$(dirname "$0")
stdout_target=$(readlink /proc/$$/fd/1)
tries=0
while [ ! -e "$here/release" ] && [ "$tries" -lt 1000 ]; do
  sleep 0.01
  tries=$((tries + 1))
done
{
  if [ -e "$here/release" ]; then echo released; else echo "never released"; fi
  echo "stdout=$stdout_target"
  echo "count=$#"
  for argument in "$@"; do printf '[%s]\n' "$argument"; done
} > "$here/generator-args.part"
mv "$here/generator-args.part" "$here/generator-args"
