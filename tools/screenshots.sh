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

cp "$build/bin/Quorva" "$build/bin/libHalvex.so" "$build/bin/English.lng" "$work/"

# Starts the reader with these settings and waits until its main form shows.
start_reader() {
  printf '%s' "$1" > "$work/Quorva.ini"
  # No system bus: bringing up the connection before a download ends at once. The
  # program's own folder is the current one, where the file dialog opens.
  (cd "$work" && DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" QT_QPA_PLATFORM=xcb exec "$work/Quorva") &
  reader_pid=$!
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorva 2\.1$' | head -n 1)
  xdotool mousemove --window "$main" 120 300
  sleep 1
}

stop_reader() {
  kill "$reader_pid"
  wait "$reader_pid" 2>/dev/null || true
  reader_pid=
}

shot() {
  import -window root "$out/$1"
  echo "saved $out/$1"
}

# The main form, then the help form opened with its picture button.
start_reader $'[sito]\r\nurl=http://example.com/\r\n'
shot main.png
xdotool mousemove --window "$main" 201 58 click 1
sleep 1
shot help.png
stop_reader

# The main form with the English language file.
start_reader $'[sito]\r\nlanguage='"$work"$'/English.lng\r\n'
shot main-english.png
stop_reader

# The file dialog of the language choice, through the main menu (Edit, "Change
# language"), on the whole screen.
start_reader $'[sito]\r\nurl=http://example.com/\r\n'
xdotool mousemove --window "$main" 15 10 click 1
sleep 0.5
xdotool key Right Down Down Down Down Down Return
sleep 1.5
shot dialog.png
stop_reader

# The feed-list editor, through the main menu (Edit, "Gestisci URLs"), with six feeds
# and the second one selected.
start_reader "$(
  printf '[urls]\r\n'
  printf '%s\r\n' \
    'Il Post=http://www.ilpost.it/feed/' \
    'Café Society=http://cafe.example/rss' \
    'Новости дня=http://novosti.example/rss' \
    'Ελληνικά νέα=http://nea.example/rss' \
    'Fish & Chips Weekly=http://fish.example/rss.xml' \
    'Tecnologia=http://tech.example/feed'
)"
xdotool mousemove --window "$main" 15 10 click 1
sleep 0.5
xdotool key Right Return
timeout 20 xdotool search --sync --onlyvisible --name '^Settaggi$' >/dev/null
sleep 0.5
xdotool mousemove 120 150 click 1
sleep 1
shot editor.png
stop_reader

# The feed choice and, after a download, the titles form: the feeds come from the
# test compression service on loopback (built with the tests).
service="$build/bin/quorva_test_service_main"
[[ -x "$service" ]] || { echo "no test service in $build: the download pictures are left out"; exit 0; }
mkdir "$work/service"
# Shaped as news sites publish their feeds: every title and text in a CDATA section on
# a line of its own, the text in HTML.
cat >"$work/service/envelope.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Quorva>
  <originalSize>48213</originalSize>
  <rss version="2.0">
    <channel>
      <title><![CDATA[Il Post]]></title>
      <item>
        <title>
          <![CDATA[Treni regionali, nuovo orario da lunedì]]>
        </title>
        <description>
          <![CDATA[<p>Più corse nelle ore di punta e due nuove linee verso l'aeroporto: ecco cosa cambia per chi viaggia ogni giorno.</p>]]>
        </description>
      </item>
      <item>
        <title>
          <![CDATA[Meteo: sole al Nord, piogge al Sud]]>
        </title>
        <description>
          <![CDATA[<p>Temperature in lieve aumento.</p>]]>
        </description>
      </item>
      <item>
        <title>
          <![CDATA[Il mercato del lavoro cresce ancora]]>
        </title>
        <description>
          <![CDATA[<p>I dati del trimestre.</p>]]>
        </description>
      </item>
      <item>
        <title>
          <![CDATA[Musei gratis la prima domenica del mese]]>
        </title>
        <description>
          <![CDATA[<p>L'elenco delle città.</p>]]>
        </description>
      </item>
    </channel>
  </rss>
</Quorva>
XML
"$service" --port-file "$work/service/port" --feed http://feeds.example/ilpost "$work/service/envelope.xml" &
service_pid=$!
for _ in $(seq 100); do [[ -s "$work/service/port" ]] && break; sleep 0.1; done
port=$(cat "$work/service/port")
start_reader "$(
  printf '[sito]\r\nurl=http://127.0.0.1:%s/\r\n\r\n[urls]\r\n' "$port"
  printf '%s\r\n' \
    'Il Post=http://feeds.example/ilpost' \
    'La Stampa=http://feeds.example/lastampa' \
    'Meteo Italia=http://meteo.example/it.rss'
)"
# "Leggi RSS", then "scarica" on the first feed.
xdotool mousemove --window "$main" 120 58 click 1
timeout 20 xdotool search --sync --onlyvisible --name '^Scelta RSS$' >/dev/null
sleep 1
shot feeds.png
xdotool mousemove 59 221 click 1
for _ in $(seq 100); do [[ -e "$work/oldRSS/Il Post.xml" && ! -e "$work/tmpinfile" ]] && break; sleep 0.1; done
sleep 1
shot titles.png
# A tap on the first title shows its text.
xdotool mousemove 120 40 click 1
sleep 1
shot text.png
stop_reader
