#!/usr/bin/env bash
# Six runs started together in one working directory that the engine's lock
# cannot be taken on by opening the directory: once in a directory the runs
# may write and search but not read (mode 0333), once with every open of "."
# failing with EIO (the fault shim). The engine must still take its lock,
# so each run ends with status 0 and the result file and standard output a
# run alone gives; the run log holds six whole records; no scratch file and
# no lock file is left. Without the lock the runs overwrite each other's
# scratch files. Repeated ROUNDS times.
#
#   directory_lock_without_read.sh TOOL FAULT_SHIM [ROUNDS]
#
# Root ignores permission bits, so as root the runs in the 0333 directory
# are made as the user nobody (setpriv); otherwise as the caller.
set -u
TOOL=$(realpath "$1")
SHIM=$(realpath "$2")
ROUNDS=${3:-3}
RUNS=6
export LC_ALL=C

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
# Copies that the user nobody can reach, wherever the build lies.
cp "$TOOL" "$work/dorvenk"
cp "$SHIM" "$work/fault_shim.so"
chmod 755 "$work/dorvenk" "$work/fault_shim.so"
TOOL=$work/dorvenk
SHIM=$work/fault_shim.so

as_other=()
if [ "$(id -u)" = 0 ]; then
  as_other=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  "${as_other[@]}" true || { echo "cannot run as the user nobody (setpriv)"; exit 1; }
fi

# Six series of 4096 values; order 100 makes each engine run long enough to
# overlap with the others. The filter is the Haar pair followed by zeros, a
# wavelet filter of 200 taps, so the dialogue has nothing to warn about.
coefficients=$(awk 'BEGIN { printf "0.70710678118654757 0.70710678118654757 "; for (k = 2; k < 200; k++) printf "0 " }')
mkdir "$work/alone"
for r in $(seq 1 $RUNS); do
  awk -v r="$r" 'BEGIN { for (i = 0; i < 4096; i++) printf "%.6f\n", sin(i / (10.0 + r)) + 0.3 * sin(i * r * 1.7) }' \
    > "$work/s$r.txt"
  printf 's%s\n100\n%s\nyes\n0.25\n%s\n' "$r" "$coefficients" $((r % 4 + 5)) > "$work/answers_$r"
  cp "$work/s$r.txt" "$work/alone/"
  (cd "$work/alone" && setsid -w "$TOOL" < "$work/answers_$r" > "stdout_$r") || { echo "run $r alone failed"; exit 1; }
done
records() { awk 'BEGIN { RS = "" } { sub(/^[0-9]+:[0-9]+:[0-9]+\n/, ""); print; print "--" }' "$1" | sort; }
expected_records=$(records "$work/alone/wavelet_log.txt")
# The notes a run may leave on standard error while it waits its turn.
note_lines='^dorvenk: (another run is using this directory; waiting for it to end|still waiting for the other run \([0-9]+ s\)|another process holds the lock on wavelet_log.txt; waiting up to [0-9]+ s)$'

failed=0
# mode | how the runs start
modes=(
  "directory mode 0333|0333|"
  "open(\".\") fails with EIO|0755|env LD_PRELOAD=$SHIM FAULT_FILE=. FAULT_OP=open FAULT_ERRNO=EIO FAULT_MARK=$work/mark"
)
for mode in "${modes[@]}"; do
  IFS='|' read -r name permissions environment <<< "$mode"
  for round in $(seq 1 "$ROUNDS"); do
    dir="$work/together_${permissions}_$round"
    out="$work/out_${permissions}_$round"
    mkdir "$dir" "$out"
    chmod 777 "$out"
    for r in $(seq 1 $RUNS); do cp "$work/s$r.txt" "$dir/"; done
    chmod 644 "$dir"/*.txt
    runner=()
    if [ "$permissions" = 0333 ]; then
      chmod 0333 "$dir"
      runner=("${as_other[@]}")
    fi
    for r in $(seq 1 $RUNS); do
      (cd "$dir" && $environment "${runner[@]}" setsid -w "$TOOL" < "$work/answers_$r" > "$out/stdout_$r" 2> "$out/stderr_$r"
       echo $? > "$out/status_$r") &
    done
    wait
    chmod 0755 "$dir"
    for r in $(seq 1 $RUNS); do
      status=$(cat "$out/status_$r")
      [ "$status" = 0 ] || { echo "$name, round $round: run $r ended with $status: $(tail -n 1 "$out/stdout_$r")"; failed=1; }
      cmp -s "$dir/s$r-dN.txt" "$work/alone/s$r-dN.txt" || { echo "$name, round $round: s$r-dN.txt differs"; failed=1; }
      cmp -s "$out/stdout_$r" "$work/alone/stdout_$r" || { echo "$name, round $round: output of run $r differs"; failed=1; }
      if grep -vEq "$note_lines" "$out/stderr_$r"; then
        echo "$name, round $round: standard error of run $r: $(head -c 300 "$out/stderr_$r")"
        failed=1
      fi
    done
    if [ "$(records "$dir/wavelet_log.txt")" != "$expected_records" ]; then
      echo "$name, round $round: the run log does not hold the six whole records"
      failed=1
    fi
    left=$(cd "$dir" && ls -A | grep -v -x -e 's[0-9].txt' -e 's[0-9]-dN.txt' -e wavelet_log.txt)
    [ -z "$left" ] || { echo "$name, round $round: left behind: $left"; failed=1; }
  done
  if [ -n "$environment" ] && [ ! -e "$work/mark" ]; then echo "$name: the fault never acted"; failed=1; fi
done
[ $failed = 0 ] && echo "$ROUNDS rounds of $RUNS runs together in each of ${#modes[@]} directories: every result whole and right"
exit $failed
