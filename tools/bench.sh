#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures and their ratios.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
# The download and client benchmarks use the test compression service.
bash "$top/tools/build.sh" -DQUORVA_BUILD_BENCH=ON -DQUORVA_BUILD_TESTS=ON
build=${QUORVA_BUILD_DIR:-$top/build}
[[ -n "${XDG_RUNTIME_DIR:-}" ]] || export XDG_RUNTIME_DIR="$build/xdg-runtime"
"$build/bin/bench_html"
"$build/bin/bench_feed"
"$build/bin/bench_client"
"$build/bin/bench_opml"
"$build/bin/bench_download"
"$build/bin/bench_memo"
"$build/bin/bench_startup"
