#!/usr/bin/env bash
# The quarter turn against `vips rot d90` on the same 6000 x 4000 16-bit
# four-band picture (in memory-mapped .v files on /dev/shm, so vips's time is
# its turn and its write). Prints both times and the ratio (ours / vips;
# below 1 is faster).
#   scripts/compare_turn.sh [path to bench_quarter_turn]
# Default binary: build/release/bench/bench_quarter_turn (scripts/bench builds it).
# Needs vips and hyperfine (scripts/setup --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build/release/bench/bench_quarter_turn}")
work=$(mktemp -d /dev/shm/brevant-turn.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --dump="$work"
cd "$work"
vips rawload picture.raw picture.v 6000 4000 4 --format ushort --interpretation rgb16
rm picture.raw

"$bench" --benchmark_filter=BM_Turn --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true > ours.json
hyperfine --warmup 1 --runs 5 --export-json vips.json "vips rot picture.v turned.v d90" > /dev/null

/usr/bin/python3 - <<'PYEOF'
import json
ours = {b['run_name']: b['real_time'] for b in json.load(open('ours.json'))['benchmarks'] if b.get('aggregate_name') == 'median'}
vips = json.load(open('vips.json'))['results'][0]['median'] * 1000
for name, ms in sorted(ours.items()):
    print('%-16s %8.1f ms   vips rot %8.1f ms   ratio %.2f' % (name, ms, vips, ms / vips))
PYEOF
