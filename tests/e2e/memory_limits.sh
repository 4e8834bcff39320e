#!/usr/bin/env bash
# The run under address-space limits (ulimit -v), from one it fits in down
# to one at which the program cannot even be loaded. At every limit the run
# either does what it does without a limit, byte for byte, or ends with
# status 1 and the message that memory ran out, its files left as any
# failure leaves them: no scratch file, no temporary, no result file, the
# run log as it was or with the whole record. Never an abort (status 134).
#
#   memory_limits.sh TOOL [STEP_KIB]
set -u
TOOL=$(realpath "$1")
STEP=${2:-128}
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
awk 'BEGIN { for (i = 0; i < 1024; i++) printf "%.6f\n", sin(i / 10) + ((i * 7919) % 13 - 6) / 10 }' \
  > "$work/data/wave.txt"
# Order 2, the noise level estimated (the estimator's storage too), 5 levels.
printf 'wave\n2\n0.4829629131445341\n0.8365163037378079\n0.2241438680420134\n-0.1294095225512604\nno\nyes\n5\n' \
  > "$work/answers"
message=$'\aout of memory! [Cannot allocate memory]\n'

# One run in a fresh copy of the data; LIMIT empty for none.
run() {
  rm -rf "$work/run"
  cp -a "$work/data" "$work/run"
  (cd "$work/run" && setsid -w bash -c "${1:+ulimit -v $1; }exec \"\$0\"" "$TOOL" \
    < "$work/answers" > "$work/stdout" 2> "$work/stderr")
}
# The run log with its time of day masked.
log_of() { sed -E 's/^[0-9]+:[0-9]+:[0-9]+$/@TIME@/' "$1"; }

run ""
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL: the run without a limit: status $status"
  exit 1
fi
cp "$work/stdout" "$work/want_stdout"
cp "$work/run/wave-dN.txt" "$work/want_result"
log_of "$work/run/wavelet_log.txt" > "$work/want_log"

failed=0
completed=0
out_of_memory=0
for ((limit = 16384; ; limit -= STEP)); do
  if [ $limit -le 0 ]; then
    echo "FAIL: the tool still starts with no address space at all"
    exit 1
  fi
  run $limit
  status=$?
  # Below what the program needs to be loaded at all: the dynamic loader
  # fails (mapping a library, or, with every symbol bound at start as a
  # hardened build does, the initial thread's TLS) before the program runs.
  if [ $status -eq 127 ] && grep -Eq 'error while loading shared libraries|cannot allocate TLS data structures for initial thread' "$work/stderr"; then
    break
  fi
  what="ulimit -v $limit:"
  case $status in
    0)
      completed=$((completed + 1))
      cmp -s "$work/stdout" "$work/want_stdout" || { echo "FAIL: $what standard output differs"; failed=1; }
      cmp -s "$work/run/wave-dN.txt" "$work/want_result" || { echo "FAIL: $what result file differs"; failed=1; }
      ;;
    1)
      out_of_memory=$((out_of_memory + 1))
      if ! tail -c ${#message} "$work/stdout" | cmp -s - <(printf '%s' "$message"); then
        echo "FAIL: $what status 1 without the message that memory ran out; standard output ends:"
        tail -c 200 "$work/stdout" | cat -A
        failed=1
      fi
      [ -e "$work/run/wave-dN.txt" ] && { echo "FAIL: $what a result file after the failure"; failed=1; }
      ;;
    *)
      echo "FAIL: $what status $status; standard error:"
      head -5 "$work/stderr"
      failed=1
      ;;
  esac
  if [ $status -le 1 ] && [ -s "$work/stderr" ]; then
    echo "FAIL: $what standard error is not empty:"
    head -5 "$work/stderr"
    failed=1
  fi
  left=$(cd "$work/run" && ls -A | grep -v -x -e wave.txt -e wave-dN.txt -e wavelet_log.txt)
  [ -n "$left" ] && { echo "FAIL: $what left behind: $left"; failed=1; }
  if [ -s "$work/run/wavelet_log.txt" ] && ! cmp -s <(log_of "$work/run/wavelet_log.txt") "$work/want_log"; then
    echo "FAIL: $what the run log holds neither nothing nor the whole record"
    failed=1
  fi
done
echo "completed: $completed, out of memory: $out_of_memory, lowest limit that loads: $((limit + STEP)) KiB"
# The failure must have been met, or this test proves nothing about it.
if [ $out_of_memory -eq 0 ]; then
  echo "FAIL: no limit made memory run out inside the run"
  failed=1
fi
exit $failed
