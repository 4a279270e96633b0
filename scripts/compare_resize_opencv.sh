#!/usr/bin/env bash
# Our bicubic enlargement by 1.25 and area shrink by 0.5 of the 6000 x 4000
# 16-bit picture against OpenCV's INTER_CUBIC and INTER_AREA on the same
# pixels, in the same run, on all processors and on one (the one-core run
# pins both to processor 0). Prints medians of five and the ratios (ours /
# OpenCV; below 1 is faster).
#   scripts/compare_resize_opencv.sh [path to bench_resize]
# Default binary: build/release/bench/bench_resize (scripts/bench builds it).
# Needs OpenCV for Python (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_resize}")
work=$(mktemp -d /dev/shm/brevant-resize-cv.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --dump="$work"

opencv() {
  /usr/bin/python3 - "$work/picture.raw" "$1" <<'PYEOF'
import sys, time
import cv2
import numpy as np
picture = np.fromfile(sys.argv[1], dtype='<u2').reshape(4000, 6000, 4)
cv2.setNumThreads(int(sys.argv[2]))
def median(f, n=5):
    times = []
    for _ in range(n):
        start = time.perf_counter()
        f()
        times.append((time.perf_counter() - start) * 1000)
    return sorted(times)[n // 2]
cubic = median(lambda: cv2.resize(picture, (7500, 5000), interpolation=cv2.INTER_CUBIC))
area = median(lambda: cv2.resize(picture, (3000, 2000), interpolation=cv2.INTER_AREA))
print(f"{cubic:.1f} {area:.1f} {cv2.getNumThreads()}")
PYEOF
}

ours() {
  "$@" --benchmark_filter='^Resize/(bicubic_up|bilinear_down)' --benchmark_repetitions=5 \
    --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
m = {b["run_name"]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"}
print(m["Resize/bicubic_up/real_time"], m["Resize/bilinear_down/real_time"])'
}

for cores in "all processors" "one processor"; do
  if [ "$cores" = "all processors" ]; then
    read -r cv_cubic cv_area cv_threads < <(opencv -1)
    read -r our_cubic our_area < <(ours "$bench")
  else
    read -r cv_cubic cv_area cv_threads < <(taskset -c 0 bash -c "$(declare -f opencv); work=$work; opencv 1")
    read -r our_cubic our_area < <(ours taskset -c 0 "$bench")
  fi
  /usr/bin/python3 -c "
print(f'$cores (OpenCV threads $cv_threads):')
print(f'  bicubic x1.25: ours {$our_cubic:7.1f} ms; OpenCV INTER_CUBIC {$cv_cubic:7.1f} ms; ratio {$our_cubic / $cv_cubic:.2f}')
print(f'  area x0.5:     ours {$our_area:7.1f} ms; OpenCV INTER_AREA  {$cv_area:7.1f} ms; ratio {$our_area / $cv_area:.2f}')"
done
