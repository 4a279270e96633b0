#!/usr/bin/env bash
# Our lens blur (one diameter, a disc aperture) against OpenCV's filter2D with
# a disc kernel of the same diameter on the same 3000 x 2000 16-bit picture,
# for diameters 20 and 64. First checks that filter2D with our own kernel
# gives our result inside the picture (within 1 for its rounding against our
# truncation; at 64 only the pixels we compute, even rows and columns), then
# prints the times and the ratios (ours / OpenCV; below 1 is faster).
#   scripts/compare_lens.sh [path to bench_lens]
# Default binary: build/release/bench/bench_lens (scripts/bench builds it).
# Needs numpy and python3-opencv.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_lens}")
py=/usr/bin/python3
work=$(mktemp -d /dev/shm/brevant-lens.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --dump="$work"
"$bench" --benchmark_filter='LensBlur/' --benchmark_repetitions=3 --benchmark_format=json > "$work/ours.json" 2>/dev/null
cd "$work"

"$py" - <<'PYEOF'
import json, time, numpy as np, cv2
W, H = 3000, 2000
img = np.fromfile('picture.raw', dtype=np.uint16).reshape(H, W, 4)
ours_t = {}
for b in json.load(open('ours.json'))['benchmarks']:
    if b.get('aggregate_name') == 'median':
        ours_t[int(b['run_name'].split(':')[1].split('/')[0])] = b['real_time']
for d in (20, 64):
    k = np.fromfile('kernel_%d.raw' % d, dtype=np.uint8).reshape(d, d).astype(np.float64)
    # Our window for diameter d spans offsets -d/2 .. d/2 - 1: anchor at d/2.
    ref = cv2.filter2D(img.astype(np.float64), -1, k / k.sum(), anchor=(d // 2, d // 2),
                       borderType=cv2.BORDER_CONSTANT)
    ours = np.fromfile('ours_%d.raw' % d, dtype=np.uint16).reshape(H, W, 4).astype(np.float64)
    m = d
    inner = (slice(m, H - m, 2 if d > 32 else 1), slice(m, W - m, 2 if d > 32 else 1))
    diff = np.abs(ours[inner] - ref[inner]).max()
    # The reference for time: a disc of the same diameter, the picture's own type.
    yy, xx = np.mgrid[0:d + 1, 0:d + 1] - d / 2
    disc = ((xx * xx + yy * yy) <= (d / 2) ** 2).astype(np.float32)
    disc /= disc.sum()
    times = []
    for _ in range(3):
        t = time.perf_counter()
        cv2.filter2D(img, -1, disc)
        times.append(time.perf_counter() - t)
    ocv = sorted(times)[1] * 1000
    o = ours_t[d]
    print(f"diameter {d}: ours {o:7.1f} ms; OpenCV filter2D {ocv:7.1f} ms ({cv2.getNumThreads()} threads); "
          f"ratio {o / ocv:.2f}; max difference from filter2D with our kernel {diff:.2f}")
PYEOF
