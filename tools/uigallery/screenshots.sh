#!/usr/bin/env bash
# Screenshots of the interface gallery under Xvfb: each page from the
# window's own frame (--screenshot), then states reached by real input
# (xdotool) and captured from the X server (ImageMagick's import): a panel's
# glow and tooltip, a range drag, the colour picker and its answer, the cube
# page switch, a property being edited in place and its choice menu.
#
#   tools/uigallery/screenshots.sh build/<dir> [output folder, default /tmp/gallery-shots]
#
# Needs xvfb, xdotool and imagemagick. Points are in window coordinates of the
# gallery's fixed layout (1200 x 760).
set -euo pipefail
build=$(cd "${1:?usage: screenshots.sh build/<dir> [output folder]}" && pwd)
out=${2:-/tmp/gallery-shots}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$out"
fi
mkdir -p "$out"
export BREVANT_HOME="$build/"
# The X libraries keep a few blocks to the end; they are not ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
gallery="$build/tools/uigallery"
pid=
wx=0
wy=0

start() {
  "$gallery" --page "$1" 30000 2>>"$out/run.err" &
  pid=$!
  local id=
  for _ in $(seq 50); do
    id=$(xdotool search --name "Brevant controls" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$id")"
  wx=$X
  wy=$Y
  sleep 2.5
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
at() { xdotool mousemove $((wx + $1)) $((wy + $2)); }
shot() { import -window root -crop "1200x760+$wx+$wy" +repage "$out/$1"; }

names=(controls panels browsers)
for p in 0 1 2; do
  "$gallery" --page $p --screenshot "$out/page$p-${names[$p]}.png" --after-ms 1500 1700 2>>"$out/run.err"
done

start 1
# The window checks its captures once a second against the global pointer,
# which SDL does not learn of from xdotool's synthetic moves under Xvfb: a
# hover can be dropped within a second. Hover again until the item glows.
for _ in 1 2 3 4 5 6; do
  at 600 700; sleep 0.3; at 340 98; sleep 0.1; at 348 98; sleep 0.6
  shot panels-hover-tooltip.png
  [ "$(convert "$out/panels-hover-tooltip.png" -format '%[fx:int(255*p{400,112}.r)]' info:)" -gt 100 ] && break
done
xdotool click 1; sleep 0.3
at 376 336; sleep 0.2; xdotool mousedown 1; sleep 0.1
at 340 336; sleep 0.1; at 260 336; sleep 0.2; xdotool mouseup 1; sleep 0.4
shot panels-after-click-and-drag.png
at 120 503; xdotool click 1; sleep 1.2
at 557 465; xdotool click 1; sleep 0.5
shot picker-open-red-preset.png
at 610 518; xdotool click 1; sleep 0.8
shot picker-result.png
# The switch to the browsers page lasts about six frames: a burst of shots.
at 198 22; xdotool click 1
for i in 1 2 3 4 5; do shot "tab-switch-$i.png"; done
sleep 1.0
shot tab-switch-browsers.png
stop

start 2
at 190 441; xdotool click 1; sleep 0.4
xdotool key ctrl+a; xdotool type --delay 60 "400"; sleep 0.3
shot proplist-inline-edit.png
stop

start 2
at 190 561; xdotool click 1; sleep 0.4
at 219 592; sleep 0.4
shot proplist-choice-menu.png
stop
echo "screenshots in $out"
