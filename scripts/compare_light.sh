#!/usr/bin/env bash
# Our shot alignment against OpenCV's findTransformECC (affine motion) on the
# same 6000 x 4000 pair in the same run: the base and the base moved 12
# pixels right and 5 up (bench/light.cpp makes and dumps them). Prints both
# transforms, both times and the ratio (ours / reference; below 1 is faster).
# ECC runs on the full-size grey pictures from the identity, at most 50
# iterations to 1e-5, Gaussian prefilter 5, on all cores OpenCV uses.
#   scripts/compare_light.sh [path to bench_light]
# Default binary: build/release/bench/bench_light (scripts/bench builds it).
# Needs python3-opencv and numpy (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_light}")
py=/usr/bin/python3
work=$(mktemp -d /dev/shm/brevant-light.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --dump="$work"
"$bench" --benchmark_filter='^Align/' --benchmark_repetitions=3 --benchmark_format=json \
  > "$work/ours.json" 2>/dev/null

"$py" - "$work" <<'PYEOF'
import json, sys, time
import cv2, numpy as np
work = sys.argv[1]
w, h = 6000, 4000
def grey(name):
    a = np.fromfile(f"{work}/{name}", dtype=np.uint8).reshape(h, w, 4)
    return cv2.cvtColor(a, cv2.COLOR_BGRA2GRAY)
base, second = grey("base.raw"), grey("second.raw")
criteria = (cv2.TERM_CRITERIA_COUNT | cv2.TERM_CRITERIA_EPS, 50, 1e-5)
times = []
for _ in range(3):
    warp = np.eye(2, 3, dtype=np.float32)
    t0 = time.perf_counter()
    cc, warp = cv2.findTransformECC(base, second, warp, cv2.MOTION_AFFINE, criteria, None, 5)
    times.append((time.perf_counter() - t0) * 1000)
ref = sorted(times)[1]
ours = None
for b in json.load(open(f"{work}/ours.json"))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ours = b
print("expected: c = 12, f = -5, a = e = 1, b = d = 0")
print(f"ours: c = {ours['c']:.4f}, f = {ours['f']:.4f}; {ours['real_time']:.1f} ms (median of 3)")
print("ECC: a b c = {:.5f} {:.5f} {:.4f}; d e f = {:.5f} {:.5f} {:.4f}; correlation {:.4f}; {:.1f} ms (median of 3)"
      .format(*warp[0], *warp[1], cc, ref))
print(f"ratio ours / ECC: {ours['real_time'] / ref:.3f}")
PYEOF
