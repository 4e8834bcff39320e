#!/usr/bin/env bash
# Times a batch of 1,000 files of 2,048 values (N = 4, L = 5, noise level
# from the MAD estimate) as one dorvenk call against one Python process
# doing the same job with PyWavelets (load, MAD sigma of the finest details,
# periodic db4, hard threshold of every coefficient, write the same four
# columns), in turn, RUNS times each; prints the medians of the wall and
# CPU (user + system) times and their ratios, and the load average before
# and after. On a machine shared with other work the CPU time is the
# steadier figure.
#
#   bench/bench_batch.sh [BUILD_DIR] [RUNS]      (defaults ./build and 5)
#
# The peer runs under Debian's /usr/bin/python3 with python3-pywt; when that
# is missing it is skipped with a note, and only the tool is timed.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
tool=$build/dorvenk
if [ ! -x "$tool" ]; then
  echo "bench_batch.sh: $tool not found; build first" >&2
  exit 1
fi
python=/usr/bin/python3
have_peer=1
if [ ! -x "$python" ] || ! "$python" -c 'import pywt, numpy' 2>/dev/null; then
  echo "bench_batch.sh: $python with PyWavelets (Debian python3-pywt) not found; timing the tool only" >&2
  have_peer=0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/tool" "$work/peer"
# 1,000 noisy series: a sine and steps plus uniform noise, fixed seeds.
awk -v dir="$work/data" 'BEGIN {
  s = 1
  for (f = 0; f < 1000; ++f) {
    name = sprintf("%s/s%04d.txt", dir, f)
    for (i = 0; i < 2048; ++i) {
      s = (s * 1103515245 + 12345) % 2147483648
      printf "%.9f\n", 5 * sin(i / (20.0 + f % 17)) + (i % 512 < 256 ? 3 : 0) + 2 * (s / 2147483648 - 0.5) > name
    }
    close(name)
  }
}'

cat > "$work/peer.py" <<'PY'
import math, sys, glob, numpy as np, pywt
for name in sorted(glob.glob(sys.argv[1] + "/*.txt")):
    x = np.array(open(name).read().split(), dtype=float)
    c = pywt.wavedec(x, "db4", mode="periodization", level=5)
    sigma = np.median(np.abs(c[-1])) / 0.6744897501960817
    t = sigma * math.sqrt(2 * math.log(len(x)))
    y = pywt.waverec([pywt.threshold(a, t, "hard") for a in c], "db4", mode="periodization")
    rows = "".join("%d %.6G %.6G %.6G\n" % (i, a, b, a - b) for i, (a, b) in enumerate(zip(x, y)))
    open(sys.argv[2] + "/" + name.rsplit("/", 1)[1][:-4] + "-dN.txt", "w").write(" input L5_N4_denoise noise\n" + rows)
PY

TIMEFORMAT='%3R %3U %3S'
# "wall cpu" of one run.
timed() { { time "$@"; } 2>&1 | awk '{ print $1, $2 + $3 }'; }
run_tool() { (cd "$work/data" && "$tool" -q --no-log -N 4 -L 5 --sigma mad --output-dir "$work/tool" s*.txt); }
run_peer() { "$python" "$work/peer.py" "$work/data" "$work/peer"; }
# The median of column $1 of standard input.
median() {
  awk -v c="$1" '{ print $c }' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: > "$work/tool.times"
: > "$work/peer.times"
for _ in $(seq 1 "$runs"); do
  timed run_tool >> "$work/tool.times"
  if [ "$have_peer" = 1 ]; then timed run_peer >> "$work/peer.times"; fi
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
tool_wall=$(median 1 < "$work/tool.times")
tool_cpu=$(median 2 < "$work/tool.times")
echo "dorvenk, one call, 1000 files: median wall $tool_wall s, cpu $tool_cpu s over $runs runs"
if [ "$have_peer" = 1 ]; then
  peer_wall=$(median 1 < "$work/peer.times")
  peer_cpu=$(median 2 < "$work/peer.times")
  echo "python3 + PyWavelets, one process: median wall $peer_wall s, cpu $peer_cpu s over $runs runs"
  awk -v tw="$tool_wall" -v tc="$tool_cpu" -v pw="$peer_wall" -v pc="$peer_cpu" \
    'BEGIN { printf "PyWavelets / dorvenk: wall %.2f, cpu %.2f\n", pw / tw, pc / tc }'
  # The same job, not the same numbers: PyWavelets aligns its periodic
  # filters differently and keeps full precision; the denoised columns
  # still agree closely.
  paste -d' ' <(tail -n +2 "$work/tool/s0000-dN.txt") <(tail -n +2 "$work/peer/s0000-dN.txt") |
    awk '{ d = $3 - $7; if (d < 0) d = -d; if (d > m) m = d; s += ($2 - $3) ^ 2 } END {
      printf "s0000: largest difference of the denoised values %.3g (rms of the removed noise %.3g)\n", m, sqrt(s / NR) }'
fi
