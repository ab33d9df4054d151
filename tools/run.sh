#!/usr/bin/env bash
# Installs what is missing, builds, and starts the reader. Without a display it starts
# a 240 x 320 virtual screen for it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
bash "$top/tools/build.sh" -DQUORVA_BUILD_TESTS=OFF -DQUORVA_BUILD_BENCH=OFF
build=${QUORVA_BUILD_DIR:-$top/build}
if [[ -z "${DISPLAY:-}" ]]; then
  echo "No display: starting the reader on a virtual 240x320 screen (Xvfb)."
  exec xvfb-run -a -s "-screen 0 240x320x24" "$build/bin/Quorva"
fi
exec "$build/bin/Quorva"
