#!/usr/bin/env bash
# The shrinkage options of the command line (--shifts, --keep-approximations,
# --rule, --soft, --sigma robust, --sigma-per-level, --best):
# - each gives every result file, the run log and the summary the same bytes
#   with --jobs 1 and --jobs 8 (each thread has its own work space, and the
#   sums run in a fixed order);
# - --rule universal --shifts 1 is the plain shrinkage bit for bit, and
#   --best is not;
# - every bad value is a usage error (status 2) with nothing written;
# - a file shorter than --shifts fails by name, the others are done;
# - --sigma robust is the noise level dorvenk-noise prints by default.
#
#   methods.sh TOOL NOISE_TOOL
set -u
TOOL=$(realpath "$1")
NOISE_TOOL=$(realpath "$2")
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A few series, odd and even lengths: a step and a sine under noise.
mkdir -p "$work/data"
names=()
for n in 257 300 1025 2048; do
  awk -v n="$n" 'BEGIN { s = n; for (i = 0; i < n; ++i) {
      s = (s * 1103515245 + 12345) % 2147483648
      printf "%.6f\n", 4 * sin(i * 0.21) + (i > n / 3 ? 2 : 0) + (s / 2147483648 - 0.5) }}' > "$work/data/s$n.txt"
  names+=("s$n.txt")
done

# Runs the tool in a fresh copy of the data under $work/$1 with the other
# arguments; its summary in summary.txt, its status in status.txt.
run_in() {
  local dir="$work/$1"
  shift
  rm -rf "$dir"
  cp -r "$work/data" "$dir"
  (cd "$dir" && "$TOOL" "$@" "${names[@]}" > summary.txt 2> stderr.txt; echo $? > status.txt)
}

# Each record's first line is its time of day.
strip_time() { awk 'BEGIN { first = 1 } first { first = 0; next } { print } /^$/ { first = 1 }' "$1"; }

# Every file of two runs, the run log (but its times) and the summary
# included, the same bytes.
same_runs() {
  local a="$work/$1" b="$work/$2" label=$3 f
  for f in "$a"/*; do
    f=$(basename "$f")
    [ "$f" = stderr.txt ] && continue
    if [ "$f" = wavelet_log.txt ]; then
      cmp -s <(strip_time "$a/$f") <(strip_time "$b/$f") || fail "$label: $f differs"
    else
      cmp -s "$a/$f" "$b/$f" || fail "$label: $f differs"
    fi
  done
  [ "$(ls "$a" | wc -l)" = "$(ls "$b" | wc -l)" ] || fail "$label: not the same files"
}

cases=(
  "--shifts 7"
  "--keep-approximations"
  "--rule bayes"
  "--rule sure --soft"
  "--soft"
  "--sigma robust"
  "--sigma-per-level"
  "--best"
  "--best --rule bayes --sigma 0.3"
)
for options in "${cases[@]}"; do
  # shellcheck disable=SC2086
  run_in one $options --jobs 1
  # shellcheck disable=SC2086
  run_in eight $options --jobs 8
  [ "$(cat "$work/one/status.txt")" = 0 ] || fail "$options: status $(cat "$work/one/status.txt"): $(cat "$work/one/stderr.txt")"
  [ -s "$work/one/s2048-dN.txt" ] || fail "$options: no result"
  same_runs one eight "$options, --jobs 1 and 8"
done

# The plain shrinkage's bits, and --best's difference from them.
run_in plain --jobs 2
run_in universal --rule universal --shifts 1 --jobs 2
same_runs plain universal "--rule universal --shifts 1 and no option"
run_in best --best --sigma mad --jobs 2
for name in "${names[@]}"; do
  result=${name%.txt}-dN.txt
  cmp -s "$work/plain/$result" "$work/best/$result" && fail "--best: $result the same as the plain one"
done
# The summary names the robust estimate, and a level rule shows no threshold.
run_in robust --best --jobs 1
awk -F '\t' '$6 != "robust" { exit 1 }' "$work/robust/summary.txt" || fail "--best: noise source not robust"
run_in bayes --rule bayes --jobs 1
awk -F '\t' '$7 != "-" { exit 1 }' "$work/bayes/summary.txt" || fail "--rule bayes: threshold not -"
# The robust sigma is dorvenk-noise's, the same double, for every file.
for name in "${names[@]}"; do
  want=$("$NOISE_TOOL" "$work/data/$name" 4)
  got=$(awk -F '\t' -v f="$name" '$1 == f { print $5 }' "$work/robust/summary.txt")
  # The summary's shortest form and dorvenk-noise's 17 digits read back
  # as the same double.
  awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && a + 0 == b + 0) }' || fail "--sigma robust: $name: $got, dorvenk-noise $want"
done
# The robust sigma is recorded as a typed one: the record of --sigma with
# the value the summary shows is the same.
sigma=$(awk -F '\t' '$1 == "s2048.txt" { print $5 }' "$work/robust/summary.txt")
(cd "$work/robust" && rm -f s2048-dN.txt && "$TOOL" -q --log typed.txt --sigma "$sigma" s2048.txt &&
  "$TOOL" -q --log robust.txt --sigma robust s2048.txt) || fail "--sigma $sigma: status $?"
cmp -s <(strip_time "$work/robust/typed.txt") <(strip_time "$work/robust/robust.txt") ||
  fail "--sigma robust: not recorded as a typed noise sd"

# A file shorter than the shifts fails by name; the others are done.
run_in short --shifts 300 --jobs 2
[ "$(cat "$work/short/status.txt")" = 1 ] || fail "--shifts 300: status $(cat "$work/short/status.txt")"
grep -q '^dorvenk: s257.txt: 300 shifts asked, but the series has only 257 values$' "$work/short/stderr.txt" ||
  fail "--shifts 300: $(cat "$work/short/stderr.txt")"
[ -e "$work/short/s257-dN.txt" ] && fail "--shifts 300: a result for s257.txt"
[ -s "$work/short/s2048-dN.txt" ] || fail "--shifts 300: no result for s2048.txt"
[ "$(grep -c '^Inputfile' "$work/short/wavelet_log.txt")" = 3 ] || fail "--shifts 300: not 3 records"

# Usage errors: status 2, the option named, nothing written.
bad=(
  "--shifts 0" "--shifts 32769" "--shifts 2.5" "--shifts x" "--shifts"
  "--rule median" "--rule" "--sigma robustly"
  "--rule bayes --threshold-from-data" "--rule sure --threshold-from-data"
  "--sigma-per-level --threshold-from-data" "--best=x"
)
for options in "${bad[@]}"; do
  # shellcheck disable=SC2086
  run_in usage $options
  [ "$(cat "$work/usage/status.txt")" = 2 ] || fail "$options: status $(cat "$work/usage/status.txt")"
  grep -q 'dorvenk --help lists the options' "$work/usage/stderr.txt" || fail "$options: $(cat "$work/usage/stderr.txt")"
  [ -s "$work/usage/summary.txt" ] && fail "$options: a summary"
  ls "$work/usage" | grep -q -- '-dN.txt\|wavelet_log' && fail "$options: a file written"
done

[ "$failed" = 0 ] && echo "methods: every shrinkage option the same with 1 and 8 jobs; usage errors refused"
exit $failed
