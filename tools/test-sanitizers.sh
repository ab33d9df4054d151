#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer (leak checking included) and
# UndefinedBehaviorSanitizer into build-sanitize/ (or $QUORVA_SANITIZE_BUILD_DIR) and
# runs every test there; the first finding fails its test. tools/test.sh runs this
# after the normal run. Expects the display of the end-to-end tests in
# $QUORVA_E2E_DISPLAY, as tools/test.sh sets it (without it they start their own).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVA_SANITIZE_BUILD_DIR:-$top/build-sanitize}
QUORVA_BUILD_DIR=$build bash "$top/tools/build.sh" -DQUORVA_SANITIZE=ON -DQUORVA_BUILD_TESTS=ON -DQUORVA_BUILD_BENCH=OFF

# Every leak and every error fails its test. Nothing is suppressed: neither the
# program nor the libraries below it (Qt, fontconfig, X11, D-Bus) leave a leak that
# LeakSanitizer reports here. The end-to-end tests hand these options on to the
# sanitized program they start.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

ctest --test-dir "$build" --no-tests=error --output-on-failure --parallel "$(nproc)" --timeout 300
