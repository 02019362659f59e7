#!/usr/bin/env bash
# The main job on the simulator: set up, build, and run the debugger host against nvsim.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
echo "demo: the driver run against nvsim is not built yet"
