#!/usr/bin/env bash
# The selection commits and the colour range preview of bench_selection
# against OpenCV on the same 6000 x 4000 picture, in the same run: the
# ellipse against cv2.ellipse filled with LINE_AA, the 2,000-point freehand
# outline against cv2.fillPoly with LINE_AA, and the preview against
# cvtColor to HLS + inRange + Sobel (on the 8-bit picture: OpenCV's HLS takes
# 8-bit or float). OpenCV runs on one thread, as our commits do. Prints
# medians of five and the ratios (ours / OpenCV; below 1 is faster).
#   scripts/compare_selection_opencv.sh [path to bench_selection]
# Default binary: build/release/bench/bench_selection (scripts/bench builds it).
# Needs OpenCV for Python (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_selection}")
work=$(mktemp -d /dev/shm/brevant-selection-cv.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --dump="$work"

read -r cv_ellipse cv_poly cv_range < <(/usr/bin/python3 - "$work" <<'PYEOF'
import sys, time
import cv2
import numpy as np
work = sys.argv[1]
cv2.setNumThreads(1)
picture = np.fromfile(work + '/picture.raw', dtype='<u2').reshape(4000, 6000, 4)
bgr8 = (picture[..., :3] >> 8).astype(np.uint8)
outline = np.loadtxt(work + '/outline.txt', dtype=np.int32).reshape(-1, 1, 2)
def median(f, n=5):
    times = []
    for _ in range(n):
        start = time.perf_counter()
        f()
        times.append((time.perf_counter() - start) * 1000)
    return sorted(times)[n // 2]
def ellipse():
    plane = np.zeros((4000, 6000), np.uint8)
    cv2.ellipse(plane, (3000, 2000), (2500, 1600), 0, 0, 360, 255, -1, cv2.LINE_AA)
def poly():
    plane = np.zeros((4000, 6000), np.uint8)
    cv2.fillPoly(plane, [outline], 255, cv2.LINE_AA)
def colour_range():
    hls = cv2.cvtColor(bgr8, cv2.COLOR_BGR2HLS)
    mask = cv2.inRange(hls, (0, 40, 40), (20, 200, 255))
    grey = cv2.cvtColor(bgr8, cv2.COLOR_BGR2GRAY)
    gx = cv2.Sobel(grey, cv2.CV_16S, 1, 0)
    gy = cv2.Sobel(grey, cv2.CV_16S, 0, 1)
    edges = cv2.convertScaleAbs(cv2.max(cv2.absdiff(gx, 0), cv2.absdiff(gy, 0)))
    return cv2.multiply(mask, edges, scale=1 / 255)
print(f"{median(ellipse):.1f} {median(poly):.1f} {median(colour_range):.1f}")
PYEOF
)

read -r our_ellipse our_every our_poly our_range < <("$bench" --benchmark_repetitions=5 --benchmark_format=json \
  2>/dev/null | /usr/bin/python3 -c '
import json, sys
runs = json.load(sys.stdin)["benchmarks"]
m = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
def get(name):
    for k, v in m.items():
        if k.startswith(name):
            return v
    return min(b["real_time"] for b in runs if b["run_name"].startswith(name))
print(get("Selection/ellipse/"), get("Selection/ellipse_every"), get("Selection/freehand_2000"), get("ColorRange/preview"))')

/usr/bin/python3 -c "
print('one processor each (OpenCV threads 1):')
print(f'  ellipse commit:     ours {$our_ellipse:7.1f} ms (every pixel {$our_every:7.1f} ms); OpenCV ellipse LINE_AA {$cv_ellipse:6.1f} ms; ratio {$our_ellipse / $cv_ellipse:.2f}')
print(f'  freehand 2000 pts:  ours {$our_poly:7.1f} ms; OpenCV fillPoly LINE_AA {$cv_poly:6.1f} ms; ratio {$our_poly / $cv_poly:.2f}')
print(f'  colour range 24 MP: ours {$our_range:7.1f} ms (mask and preview); OpenCV HLS+inRange+Sobel {$cv_range:6.1f} ms; ratio {$our_range / $cv_range:.2f}')"
