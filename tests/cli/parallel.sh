#!/usr/bin/env bash
# The manual's and README's example of a batch spread with GNU parallel,
# run on this machine (--sshlogin ":" is the local one): 25 files in calls
# of 10, each result equal to that of one call over all files, and the run
# log holding one record per file.
#
#   parallel.sh TOOL
set -u
TOOL=$(realpath "$1")
export LC_ALL=C
if ! command -v parallel > /dev/null; then
  echo "FAIL: GNU parallel not found; bash scripts/install-deps installs it (Debian package parallel)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/spread/data" "$work/whole/data"
for i in $(seq 1 25); do
  awk -v k="$i" 'BEGIN { for (j = 0; j < 96; ++j) printf "%.6f\n", sin(j * k / 31.0) + ((j * 7919 + k) % 13) / 26.0 }' \
    > "$work/spread/data/s$i.txt"
done
cp "$work/spread/data/"*.txt "$work/whole/data/"

# The example, as the manual gives it.
(cd "$work/spread" && ls data/*.txt |
  parallel --will-cite --sshlogin : --workdir . -N 10 --jobs 1 "$TOOL" -q -N 4 -L 3 {}) || { echo "FAIL: parallel: status $?"; exit 1; }
(cd "$work/whole" && "$TOOL" -q -N 4 -L 3 data/*.txt) || { echo "FAIL: one call: status $?"; exit 1; }

failed=0
for i in $(seq 1 25); do
  if ! cmp -s "$work/spread/data/s$i-dN.txt" "$work/whole/data/s$i-dN.txt"; then
    echo "FAIL: s$i-dN.txt differs or is missing"
    failed=1
  fi
done
records=$(grep -c '^Inputfile' "$work/spread/wavelet_log.txt")
[ "$records" = 25 ] || { echo "FAIL: $records run log records, 25 expected"; failed=1; }
[ "$failed" = 0 ] && echo "parallel: 25 files in calls of 10, the same results as one call"
exit $failed
