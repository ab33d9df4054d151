#!/usr/bin/env bash
# Configures and builds Quorva into build/ (or $QUORVA_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVA_BUILD_DIR:-$top/build}
# The test lists are read from the test programs while they build, and the benchmarks
# run Qt too: a runtime folder of the build's own, as the tests get, keeps Qt from
# complaining that there is none.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$build/xdg-runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" --parallel
