#!/usr/bin/env bash
# Builds and runs one fuzz target (tests/fuzz) with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-fuzz/ (or
# $QUORVA_FUZZ_BUILD_DIR).
#
#   tools/fuzz.sh TARGET RUNS [libFuzzer options...]   fuzz for RUNS inputs (-1: no end)
#   tools/fuzz.sh TARGET merge                          minimise the seed corpus
#   tools/fuzz.sh list                                  the targets
#
# New inputs go to build-fuzz/corpus/TARGET; the seeds in tests/fuzz/corpus/TARGET
# are read, never written. Crashes go to build-fuzz/artifacts/TARGET/. "merge" adds
# to the hand-written seeds in tests/fuzz/corpus/TARGET the fewest found inputs that
# keep every code edge the corpus reaches. Options such as -jobs=4 -workers=4 or
# -max_total_time=1800 pass through to libFuzzer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVA_FUZZ_BUILD_DIR:-$top/build-fuzz}
seeds_root=$top/tests/fuzz/corpus

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
if [[ $1 == list ]]; then
  ls "$seeds_root"
  exit 0
fi
[[ $# -ge 2 ]] || usage
target=$1
mode=$2
shift 2
[[ -d $seeds_root/$target ]] || { echo "no fuzz target \"$target\" (tools/fuzz.sh list)" >&2; exit 2; }

bash "$top/tools/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVA_FUZZ=ON >/dev/null
cmake --build "$build" --target "fuzz_$target" --parallel

program=$build/bin/fuzz_$target
work=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$work" "$artifacts"
dict=()
[[ -f $top/tests/fuzz/$target.dict ]] && dict=("-dict=$top/tests/fuzz/$target.dict")

# Leaks are findings too; the symbolizer names the lines of a report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [[ $mode == merge ]]; then
  # The hand-written seeds (any name but libFuzzer's 40 hex digits) all stay; of the
  # found inputs and the earlier found seeds, the fewest that keep every edge the
  # corpus reaches are added.
  merged=$(mktemp -d)
  found=$(mktemp -d)
  trap 'rm -rf "$merged" "$found"' EXIT
  for seed in "$seeds_root/$target"/*; do
    if [[ $(basename "$seed") =~ ^[0-9a-f]{40}$ ]]; then cp "$seed" "$found/"; else cp "$seed" "$merged/"; fi
  done
  "$program" -merge=1 -use_counters=0 "${dict[@]}" "$merged" "$found" "$work" "$@"
  [[ -n $(ls "$merged") ]] || { echo "the merge kept no input; the seeds stay" >&2; exit 1; }
  rm -f "$seeds_root/$target"/*
  cp "$merged"/* "$seeds_root/$target/"
  echo "$(ls "$seeds_root/$target" | wc -l) seeds in tests/fuzz/corpus/$target"
  exit 0
fi

[[ $mode =~ ^-?[0-9]+$ ]] || usage
cd "$artifacts"
exec "$program" -runs="$mode" -artifact_prefix="$artifacts/" -print_final_stats=1 "${dict[@]}" \
  "$@" "$work" "$seeds_root/$target"
