#!/usr/bin/env bash
# Our Gaussian blur and disc dilate/erode against the reference tools on the
# same 6000 x 4000 pictures: vips gaussblur (sigma 2.5, 16-bit four-band) and
# OpenCV's dilate/erode with the same disc (radius 32, full-frame mask), and
# the selection's feather (mask Gaussian, sigma 32) against OpenCV's GaussianBlur.
# Checks that the morphology results are identical to OpenCV's, then prints
# the times and the ratios (ours / reference; below 1 is faster).
#   scripts/compare_blur.sh [path to bench_blur]
# Default binary: build/release/bench/bench_blur (scripts/bench builds it).
# Needs vips, hyperfine, numpy and python3-opencv (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_blur}")
py=/usr/bin/python3
work=$(mktemp -d /dev/shm/brevant-blur.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --dump="$work"
cd "$work"

vips rawload picture.raw picture8.v 6000 4000 8
vips copy picture8.v picture.v --format ushort --bands 4 --interpretation rgb16
rm picture8.v picture.raw

# OpenCV in process: the disc is every offset with sqrt(dx^2 + dy^2) <= r;
# its default borders (0 for dilate, 255 for erode) are our clipped disc.
"$py" - > opencv.txt <<'PYEOF'
import time, numpy as np, cv2
mask = np.fromfile('mask.raw', dtype=np.uint8).reshape(4000, 6000)
r = 32
yy, xx = np.mgrid[-r:r + 1, -r:r + 1]
disc = (np.sqrt(xx * xx + yy * yy) <= r).astype(np.uint8)
for name, op in (('dilate', cv2.dilate), ('erode', cv2.erode)):
    ours = np.fromfile('ours_%s.raw' % name, dtype=np.uint8).reshape(4000, 6000)
    ref = op(mask, disc)
    same = 'identical' if np.array_equal(ours, ref) else 'DIFFERENT in %d pixels' % int((ours != ref).sum())
    times = []
    for _ in range(5):
        t = time.perf_counter()
        op(mask, disc)
        times.append(time.perf_counter() - t)
    print(name, sorted(times)[2] * 1000, same)
# The selection's feather (radius 64): a Gaussian of sigma 32 on the mask.
times = []
for _ in range(5):
    t = time.perf_counter()
    cv2.GaussianBlur(mask, (0, 0), 32)
    times.append(time.perf_counter() - t)
print('feather', sorted(times)[2] * 1000, '-')
PYEOF

# vips runs as a command: its time includes start-up and reading and writing
# the .v files in memory; vips copy of the same files shows that floor.
hyperfine -N --warmup 1 --runs 5 --export-json vips.json \
  "vips gaussblur picture.v out.v 2.5" "vips copy picture.v out.v" > /dev/null
"$bench" --benchmark_filter='GaussBlur16/sigma_2_5|GaussBlurGray8/sigma_32|Morphology/(dilate|erode)/32' \
  --benchmark_repetitions=5 --benchmark_format=json > ours.json 2>/dev/null

"$py" - <<'PYEOF'
import json
vips = {r['command'].split()[1]: r['median'] * 1000 for r in json.load(open('vips.json'))['results']}
ours = {}
for b in json.load(open('ours.json'))['benchmarks']:
    if b.get('aggregate_name') == 'median':
        ours[b['run_name']] = b['real_time']
ocv = {}
for line in open('opencv.txt'):
    name, ms, same = line.split(' ', 2)
    ocv[name] = (float(ms), same.strip())

blur = ours['GaussBlur16/sigma_2_5/real_time']
net = vips['gaussblur'] - vips['copy']
print(f"Gaussian sigma 2.5: ours {blur:7.1f} ms; vips gaussblur {vips['gaussblur']:7.1f} ms "
      f"(copy floor {vips['copy']:.1f}, net {net:.1f}); ratio {blur / vips['gaussblur']:.2f} "
      f"(against net {blur / net if net > 0 else float('nan'):.2f})")
for name in ('dilate', 'erode'):
    o = ours[f'Morphology/{name}/32/real_time']
    ref, same = ocv[name]
    print(f"{name} r 32: ours {o:7.1f} ms; OpenCV {ref:7.1f} ms; ratio {o / ref:.2f}; results {same}")
o = ours['GaussBlurGray8/sigma_32/real_time']
print(f"feather r 64 (mask Gaussian sigma 32): ours {o:7.1f} ms; OpenCV GaussianBlur {ocv['feather'][0]:7.1f} ms; "
      f"ratio {o / ocv['feather'][0]:.2f}")
PYEOF
