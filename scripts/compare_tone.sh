#!/usr/bin/env bash
# Our tone lookups (curve, brightness/contrast) against vips maplut on the same
# 6000 x 4000 16-bit picture: checks that the results are identical, then
# prints our time, vips's time and the ratio.
#   scripts/compare_tone.sh [path to bench_algorithms_tone]
# Default binary: build/release/bench/bench_algorithms_tone (scripts/bench
# builds it). Needs vips, hyperfine and numpy (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_algorithms_tone}")
py=/usr/bin/python3
work=$(mktemp -d /dev/shm/brevant-tone.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --dump="$work"
cd "$work"

# The picture as a 4-band ushort vips image (raw bytes reinterpreted), and
# each table as a 4-band lookup with alpha left as it is, as ours leaves it.
vips rawload picture.raw picture8.v 6000 4000 8
vips copy picture8.v picture.v --format ushort --bands 4 --interpretation rgb16
rm picture8.v
for t in curve bricon; do
  "$py" - "$t" <<'PYEOF'
import sys, numpy as np
name = sys.argv[1]
t = np.fromfile(name + '.raw', dtype='<u2')
lut = np.stack([t, t, t, np.arange(65536, dtype='<u2')], axis=1)
lut.astype('<u2').tofile(name + '_lut.raw')
PYEOF
  vips rawload "${t}_lut.raw" "${t}_lut8.v" 65536 1 8
  vips copy "${t}_lut8.v" "${t}_lut.v" --format ushort --bands 4
  vips maplut picture.v "vips_${t}.v" "${t}_lut.v"
  vips rawsave "vips_${t}.v" "vips_${t}.raw"
  if cmp -s "vips_${t}.raw" "ours_${t}.raw"; then
    echo "$t: our result equals vips maplut's"
  else
    "$py" -c "import numpy as np; a=np.fromfile('vips_$t.raw','<u2'); b=np.fromfile('ours_$t.raw','<u2'); print('$t: results DIFFER in', int((a!=b).sum()), 'samples')"
    exit 1
  fi
done
rm -f vips_*.raw ours_*.raw

# vips runs as a command: its time includes start-up and reading and writing
# the .v files in memory; vips copy of the same files shows that floor.
hyperfine -N --warmup 2 --runs 10 --export-json vips.json \
  "vips maplut picture.v out.v curve_lut.v" "vips copy picture.v out.v" > /dev/null
"$bench" --benchmark_filter='BM_(CopyBound|BrightnessContrast|CurveComposite)/' \
  --benchmark_repetitions=7 --benchmark_min_time=0.3 --benchmark_format=json > ours.json 2>/dev/null

"$py" - <<'PYEOF'
import json
vips = {r['command'].split()[1]: r['median'] * 1000 for r in json.load(open('vips.json'))['results']}
ours = {}
for b in json.load(open('ours.json'))['benchmarks']:
    if b.get('aggregate_name') == 'median':
        ours[b['run_name'].split('/')[0]] = b['real_time']
bound = ours['BM_CopyBound']
print(f"memory bound (parallel copy of the picture): {bound:8.1f} ms")
for name in ('BM_BrightnessContrast', 'BM_CurveComposite'):
    t = ours[name]
    print(f"{name[3:]:20s} ours {t:8.1f} ms   {t / bound:4.2f} x the bound")
m, c = vips['maplut'], vips['copy']
for name in ('BM_BrightnessContrast', 'BM_CurveComposite'):
    t = ours[name]
    print(f"{name[3:]:20s} vips maplut {m:8.1f} ms (its copy floor {c:.1f} ms)   "
          f"ratio vips/ours {m / t:5.2f}, without the floor {(m - c) / t:5.2f}")
PYEOF
