#!/usr/bin/env bash
# Temporary files of the result left by killed runs go; those of live runs
# stay. Three runs are held inside their result writes at once (the fault
# shim slows them): none may remove another's temporary. They are then
# killed (SIGKILL, which nothing can clean up after), leaving three
# temporaries beside their result names. A fourth run, held inside its own
# result write, must have removed those three, and kept a temporary of an
# earlier version of the tool (which nothing proves stale); a fifth, on
# another data file in the same directory, runs to its end meanwhile and
# must leave the fourth's; the fourth must still end with status 0 and its
# whole result.
#
#   stale_temporaries.sh TOOL FAULT_SHIM
set -u
TOOL=$(realpath "$1")
SHIM=$(realpath "$2")
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/run
mkdir "$dir" "$work/alone"

awk 'BEGIN { for (i = 0; i < 2000; i++) printf "%.6f\n", sin(i / 30.0) + 0.2 * sin(i * 5.3) }' > "$work/wave.txt"
awk 'BEGIN { for (i = 0; i < 64; i++) printf "%.6f\n", cos(i / 5.0) }' > "$work/calm.txt"
printf 'wave\n2\n0.482962913145 0.836516303738 0.224143868042 -0.129409522551\nyes\n0.1\n4\n' > "$work/answers_wave"
printf 'calm\n1\n0.707106781187 0.707106781187\nyes\n0.1\n2\n' > "$work/answers_calm"
cp "$work/wave.txt" "$work/calm.txt" "$work/alone/"
cp "$work/wave.txt" "$work/calm.txt" "$dir/"
for x in wave calm; do
  (cd "$work/alone" && setsid -w "$TOOL" < "$work/answers_$x" > /dev/null) || { echo "run $x alone failed"; exit 1; }
done
printf 'an earlier version was writing this\n' > "$dir/.dorvenk-Ab12Cd"

temporaries() { (cd "$dir" && ls -A | grep -E '^\.dorvenk-tmp-' | sort); }

# Starts a run on `base`.txt whose writes of its result's temporary file are
# slowed by `delay` microseconds each. Sets `pid`.
start_slow_run() {
  local base=$1 delay=$2
  (cd "$dir" && LD_PRELOAD="$SHIM" FAULT_FILE='.dorvenk-*' FAULT_OP=write FAULT_DELAY_US="$delay" \
     FAULT_MARK="$work/mark_$base" exec setsid "$TOOL" < "$work/answers_$base" > "$work/stdout_$base" 2>&1) &
  pid=$!
}
# Waits until the run on `base`.txt has begun its slowed writes.
wait_for_mark() {
  for _ in $(seq 1 600); do [ -e "$work/mark_$1" ] && return 0; sleep 0.05; done
  echo "the result write of $1 never began"
  exit 1
}

failed=0
killed=()
for x in 1 2 3; do
  cp "$work/wave.txt" "$dir/wave$x.txt"
  sed "1s/.*/wave$x/" "$work/answers_wave" > "$work/answers_wave$x"
  start_slow_run "wave$x" 5000000
  killed+=("$pid")
done
for x in 1 2 3; do wait_for_mark "wave$x"; done
stale=$(temporaries)
[ "$(printf '%s\n' "$stale" | grep -c .)" = 3 ] || { echo "three live runs at once: temporaries $stale"; failed=1; }
kill -KILL "${killed[@]}"
wait "${killed[@]}" 2> /dev/null
[ "$(temporaries)" = "$stale" ] || { echo "the killed runs left: $(temporaries | tr '\n' ' ')"; exit 1; }

start_slow_run wave 1000000
live_pid=$pid
wait_for_mark wave
live=$(temporaries)
[ "$(printf '%s\n' "$live" | grep -c .)" = 1 ] && [ -z "$(comm -12 <(printf '%s\n' "$stale") <(printf '%s\n' "$live"))" ] ||
  { echo "after a new run began its result: temporaries $(temporaries | tr '\n' ' '), the stale ones were $stale"; failed=1; }
(cd "$dir" && setsid -w "$TOOL" < "$work/answers_calm" > /dev/null) || { echo "the run on calm.txt failed"; failed=1; }
cmp -s "$dir/calm-dN.txt" "$work/alone/calm-dN.txt" || { echo "calm-dN.txt differs from a run alone"; failed=1; }
if kill -0 "$live_pid" 2> /dev/null; then
  [ "$(temporaries)" = "$live" ] || { echo "temporaries after the run on calm.txt: $(temporaries | tr '\n' ' '), expected $live"; failed=1; }
else
  echo "note: the slowed run ended before the run on calm.txt looked; only its outcome is checked"
fi
wait "$live_pid"
status=$?
[ "$status" = 0 ] || { echo "the slowed run ended with $status: $(tail -n 1 "$work/stdout_wave")"; failed=1; }
cmp -s "$dir/wave-dN.txt" "$work/alone/wave-dN.txt" || { echo "wave-dN.txt is not the whole result"; failed=1; }
[ -z "$(temporaries)" ] || { echo "left behind: $(temporaries | tr '\n' ' ')"; failed=1; }
[ -e "$dir/.dorvenk-Ab12Cd" ] || { echo "the earlier version's temporary was removed"; failed=1; }

[ $failed = 0 ] && echo "three live runs kept each other's temporaries; once killed, theirs were removed; the live run's and the earlier version's kept"
exit $failed
