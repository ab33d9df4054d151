#!/usr/bin/env bash
# Starts the reader on a virtual 240 x 320 screen and saves a picture of each form
# that can be shown into docs/screenshots/. Needs a build (tools/build.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVA_BUILD_DIR:-$top/build}
out=${1:-$top/docs/screenshots}
mkdir -p "$out"

work=$(mktemp -d)
xvfb_log=$(mktemp)
cleanup() {
  [[ -n "${reader_pid:-}" ]] && kill "$reader_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" "$xvfb_log"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 240x320x24 -nolisten tcp 2>"$xvfb_log")
xvfb_pid=$!
read -r -t 20 display_number <&3 || { cat "$xvfb_log" >&2; exit 1; }
export DISPLAY=":$display_number"

cp "$build/bin/Quorva" "$build/bin/libHalvex.so" "$work/"
# A feed list for the editor's picture.
{
  printf '[urls]\r\n'
  printf '%s\r\n' \
    'Il Post=http://www.ilpost.it/feed/' \
    'Café Society=http://cafe.example/rss' \
    'Новости дня=http://novosti.example/rss' \
    'Ελληνικά νέα=http://nea.example/rss' \
    'Fish & Chips Weekly=http://fish.example/rss.xml' \
    'Tecnologia=http://tech.example/feed'
} >"$work/Quorva.ini"
QT_QPA_PLATFORM=xcb "$work/Quorva" &
reader_pid=$!

# The main form.
timeout 20 xdotool search --sync --onlyvisible --name '^Quorva 2\.1$' >/dev/null
sleep 1
import -window root "$out/main.png"
echo "saved $out/main.png"

# The feed-list editor, through the main menu (Edit, "Gestisci URLs"), with the
# second feed selected.
xdotool mousemove 15 10 click 1
sleep 0.5
xdotool key Right Return
timeout 20 xdotool search --sync --onlyvisible --name '^Settaggi$' >/dev/null
sleep 0.5
xdotool mousemove 120 150 click 1
sleep 1
import -window root "$out/editor.png"
echo "saved $out/editor.png"
