#!/usr/bin/env bash
# Our nearest, bilinear and bicubic resizes of a 6000 x 4000 16-bit picture
# against vips resize with the matching kernels, enlarging by 1.25 and
# shrinking by 0.5, in the same run; then one exact 2x enlargement of the
# whole picture with its peak memory. Prints the times and the ratios
# (ours / vips; below 1 is faster).
#   scripts/compare_resize.sh [path to bench_resize]
# Default binary: build/release/bench/bench_resize (scripts/bench builds it).
# Needs vips and hyperfine (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_resize}")
work=$(mktemp -d /dev/shm/brevant-resize.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --dump="$work"
cd "$work"
vips rawload picture.raw picture8.v 6000 4000 8
vips copy picture8.v picture.v --format ushort --bands 4 --interpretation rgb16
rm picture8.v picture.raw

# vips runs as a command: its time includes start-up and reading and writing
# the .v files in memory; vips copy of the same file shows that floor.
hyperfine -N --warmup 1 --runs 5 --export-json vips.json \
  "vips resize picture.v out.v 1.25 --kernel nearest" \
  "vips resize picture.v out.v 1.25 --kernel linear" \
  "vips resize picture.v out.v 1.25 --kernel cubic" \
  "vips resize picture.v out.v 0.5 --kernel nearest" \
  "vips resize picture.v out.v 0.5 --kernel linear" \
  "vips resize picture.v out.v 0.5 --kernel cubic" \
  "vips copy picture.v out.v" > /dev/null
"$bench" --benchmark_filter='^Resize/' --benchmark_repetitions=5 --benchmark_format=json > ours.json 2>/dev/null

python3 - <<'PYEOF'
import json
vips = {}
for r in json.load(open('vips.json'))['results']:
    words = r['command'].split()
    key = 'copy' if words[1] == 'copy' else (words[4], words[6])
    vips[key] = r['median'] * 1000
ours = {}
for b in json.load(open('ours.json'))['benchmarks']:
    if b.get('aggregate_name') == 'median':
        ours[b['run_name']] = b['real_time']
floor = vips['copy']
names = {'nearest': 'nearest', 'bilinear': 'linear', 'bicubic': 'cubic'}
for scale, tag in (('1.25', 'up'), ('0.5', 'down')):
    for ours_name, kernel in names.items():
        o = ours[f'Resize/{ours_name}_{tag}/real_time']
        v = vips[(scale, kernel)]
        net = v - floor
        print(f"{ours_name:8s} x{scale:4s}: ours {o:8.1f} ms; vips {v:8.1f} ms (copy floor {floor:.1f}, net {net:.1f}); "
              f"ratio {o / v:.2f} (against net {o / net if net > 0 else float('nan'):.2f})")
PYEOF

"$bench" --peak2x
