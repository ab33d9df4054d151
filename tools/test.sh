#!/usr/bin/env bash
# Installs what is missing, builds, starts a virtual X display for the end-to-end
# tests, and runs every test; then builds and runs them all again under the
# sanitizers (tools/test-sanitizers.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
# Tests on, whatever an earlier configuration of the build folder had (tools/run.sh
# turns them off).
bash "$top/tools/build.sh" -DQUORVA_BUILD_TESTS=ON
build=${QUORVA_BUILD_DIR:-$top/build}

# The end-to-end tests run the real program on a 240 x 320 screen of their own.
xvfb_log=$(mktemp)
exec 3< <(Xvfb -displayfd 1 -screen 0 240x320x24 -nolisten tcp 2>"$xvfb_log")
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; rm -f "$xvfb_log"; }
trap cleanup EXIT
if ! read -r -t 20 display_number <&3; then
  echo "Xvfb did not start:" >&2
  cat "$xvfb_log" >&2
  exit 1
fi
export QUORVA_E2E_DISPLAY=":$display_number"

ctest --test-dir "$build" --no-tests=error --output-on-failure --parallel "$(nproc)" --timeout 300

# The same suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
bash "$top/tools/test-sanitizers.sh"
