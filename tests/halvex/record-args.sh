#!/bin/sh
# Records the arguments it receives into the file named by HALVEX_TEST_RECORD:
# their count, then each argument, every entry closed by a NUL. When
# HALVEX_TEST_GATE names a file, it first waits (at most 10 s) until that
# file exists.
if [ -n "$HALVEX_TEST_GATE" ]; then
  tries=0
  while [ ! -e "$HALVEX_TEST_GATE" ] && [ "$tries" -lt 200 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
fi
printf '%s\0' "$#" "$@" > "$HALVEX_TEST_RECORD.part" &&
  mv "$HALVEX_TEST_RECORD.part" "$HALVEX_TEST_RECORD"
