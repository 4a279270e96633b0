#!/usr/bin/env bash
# Our content-aware narrowing and four-corner perspective transform against
# ImageMagick on the same 2000 x 1500 16-bit picture in the same run:
#   convert -liquid-rescale 80x100%   (seam carving through liblqr)
#   convert +distort Perspective      (source corners to the same four points)
# Prints the times and the ratios (ours / reference; below 1 is faster).
# Ours: the dialog's full analysis (every seam, both directions) plus one
# assembly to 80% of the width; the transform at full quality (four bilinear
# samples a pixel). ImageMagick runs as a command, so its time includes
# start-up and reading and writing MIFF files in memory; a plain convert of
# the same files shows that floor.
#   scripts/compare_warp.sh [path to bench_warp]
# Default binary: build/release/bench/bench_warp (scripts/bench builds it).
# Needs ImageMagick built with lqr, hyperfine and python3 (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_warp}")
py=/usr/bin/python3
work=$(mktemp -d /dev/shm/brevant-warp.XXXXXX)
trap 'rm -rf "$work"' EXIT

if ! convert -version | grep -q 'Delegates.*lqr'; then
  echo "ImageMagick here is built without liquid rescale (lqr); only the perspective is compared"
  has_lqr=0
else
  has_lqr=1
fi

"$bench" --dump="$work"
cd "$work"
convert -size 2000x1500 -depth 16 -endian LSB bgra:picture.raw picture.miff
rm picture.raw

# Corners as in bench/warp.cpp: A (100, 0), B (1999, 60), C (0, 1499), D (1933, 1424).
perspective='0,0 100,0  1999,0 1999,60  0,1499 0,1499  1999,1499 1933,1424'
commands=("convert picture.miff out.miff"
          "convert picture.miff +distort Perspective '$perspective' out.miff")
if [ "$has_lqr" = 1 ]; then commands+=("convert picture.miff -liquid-rescale 80x100% out.miff"); fi
hyperfine --warmup 1 --runs 3 --export-json magick.json "${commands[@]}" > /dev/null

"$bench" --benchmark_filter='Perspective/1|ContentAwareAnalyseAndNarrow/compare' \
  --benchmark_repetitions=3 --benchmark_format=json > ours.json 2>/dev/null

"$py" - "$has_lqr" <<'PYEOF'
import json, sys
has_lqr = sys.argv[1] == '1'
magick = {}
for r in json.load(open('magick.json'))['results']:
    cmd = r['command']
    key = 'lqr' if 'liquid' in cmd else 'distort' if 'distort' in cmd else 'copy'
    magick[key] = r['median'] * 1000
ours = {}
for b in json.load(open('ours.json'))['benchmarks']:
    if b.get('aggregate_name') == 'median':
        ours[b['run_name']] = b['real_time']
floor = magick['copy']
def line(name, o, ref):
    net = ref - floor
    print(f"{name}: ours {o:8.1f} ms; ImageMagick {ref:8.1f} ms (convert floor {floor:.1f}, net {net:.1f}); "
          f"ratio {o / ref:.2f} (against net {o / net if net > 0 else float('nan'):.2f})")
line('perspective 2000x1500', ours['Perspective/1/real_time'], magick['distort'])
if has_lqr:
    line('content-aware to 80% width', ours['ContentAwareAnalyseAndNarrow/compare/real_time'], magick['lqr'])
PYEOF
