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
  [[ -n "${service_pid:-}" ]] && kill "$service_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" "$xvfb_log"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 240x320x24 -nolisten tcp 2>"$xvfb_log")
xvfb_pid=$!
read -r -t 20 display_number <&3 || { cat "$xvfb_log" >&2; exit 1; }
export DISPLAY=":$display_number"

cp "$build/bin/Quorva" "$build/bin/libHalvex.so" "$work/"

# The test compression service, on loopback, answers the feeds of the pictures.
service="$build/bin/quorva_test_service_main"
if [[ -x "$service" ]]; then
  mkdir "$work/service"
  cat >"$work/service/envelope.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Quorva><originalSize>48213</originalSize><rss version="2.0"><channel>
<item><title>Treni regionali, nuovo orario da lunedì</title><description>&lt;p&gt;Più corse nelle ore di punta.&lt;/p&gt;</description></item>
<item><title>Meteo: sole al Nord, piogge al Sud</title><description>Temperature in lieve aumento.</description></item>
<item><title>Il mercato del lavoro cresce ancora</title><description>I dati del trimestre.</description></item>
<item><title>Musei gratis la prima domenica del mese</title><description>L'elenco delle città.</description></item>
</channel></rss></Quorva>
XML
  "$service" --port-file "$work/service/port" --feed http://feeds.example/ilpost "$work/service/envelope.xml" &
  service_pid=$!
  for _ in $(seq 100); do [[ -s "$work/service/port" ]] && break; sleep 0.1; done
  port=$(cat "$work/service/port")
  printf '[sito]\r\nurl=http://127.0.0.1:%s/\r\n\r\n[urls]\r\nIl Post=http://feeds.example/ilpost\r\nLa Stampa=http://feeds.example/lastampa\r\nMeteo Italia=http://meteo.example/it.rss\r\n' \
    "$port" >"$work/Quorva.ini"
fi

# No system bus: bringing up the connection ends at once.
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" QT_QPA_PLATFORM=xcb "$work/Quorva" &
reader_pid=$!

# The main form.
timeout 20 xdotool search --sync --onlyvisible --name '^Quorva 2\.1$' >/dev/null
sleep 1
import -window root "$out/main.png"
echo "saved $out/main.png"

[[ -n "${service_pid:-}" ]] || { echo "no test service in $build: the feed pictures are left out"; exit 0; }

# "Leggi RSS": the feed choice with the feeds of the settings file.
xdotool mousemove 120 58 click 1
timeout 20 xdotool search --sync --onlyvisible --name '^Scelta RSS$' >/dev/null
sleep 1
import -window root "$out/feeds.png"
echo "saved $out/feeds.png"

# "scarica" on the first feed: the titles form after the download.
xdotool mousemove 59 221 click 1
for _ in $(seq 100); do [[ -e "$work/oldRSS/Il Post.xml" && ! -e "$work/tmpinfile" ]] && break; sleep 0.1; done
sleep 1
import -window root "$out/titles.png"
echo "saved $out/titles.png"
