#!/usr/bin/env bash
# Many files in one process, from outside: threads do not change a byte,
# names are planned before anything is written, a failing file leaves the
# others done, and under a full disk, a failed rename or a signal no
# temporary file and no half result stays.
#
#   batch.sh TOOL FAULT_SHIM
set -u
TOOL=$(realpath "$1")
SHIM=$(realpath "$2")
export LC_ALL=C

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

series() {
  awk -v n="$1" -v seed="$2" 'BEGIN {
    s = seed
    for (i = 0; i < n; ++i) {
      s = (s * 1103515245 + 12345) % 2147483648
      printf "%.9f\n", 2 * sin(i / 7.0) + s / 2147483648 - 0.5
    }
  }'
}
# Each record's first line is its time of day.
strip_time() { awk 'BEGIN { first = 1 } first { first = 0; next } { print } /^$/ { first = 1 }' "$1"; }
temporaries() { find "$1" -name '.dorvenk-*' | head -5; }

# ---- One thread or two: the same results, summary and log, in file order ----
mkdir -p "$work/one" "$work/two"
for i in $(seq 1 40); do series $((200 + i)) "$i" > "$work/one/f$i.txt"; done
cp "$work/one/"*.txt "$work/two/"
files=$(cd "$work/one" && ls f*.txt | sort -V)
# shellcheck disable=SC2086
(cd "$work/one" && "$TOOL" -j 1 -N 3 -L max $files > summary 2> errors) || fail "-j 1: status $?"
# shellcheck disable=SC2086
(cd "$work/two" && "$TOOL" -j 2 -N 3 -L max $files > summary 2> errors) || fail "-j 2: status $?"
for f in $files; do
  r=${f%.txt}-dN.txt
  cmp -s "$work/one/$r" "$work/two/$r" || fail "-j 2 gives another $r"
done
cmp -s "$work/one/summary" "$work/two/summary" || fail "-j 2 gives another summary"
[ "$(wc -l < "$work/one/summary")" = 40 ] || fail "40 summary lines expected"
[ "$(cut -f1 "$work/one/summary" | tr '\n' ' ')" = "$(echo $files) " ] || fail "summary not in file order"
cmp -s <(strip_time "$work/one/wavelet_log.txt") <(strip_time "$work/two/wavelet_log.txt") ||
  fail "-j 2 gives another run log"
[ ! -s "$work/one/errors" ] && [ ! -s "$work/two/errors" ] || fail "messages on a clean batch"

# ---- 250 files under a limit of 160 open files: a result holds its descriptor
# (the lock on its temporary) only until its group is renamed ----
mkdir -p "$work/many"
for i in $(seq 1 250); do series 32 "$i" > "$work/many/m$i.txt"; done
(cd "$work/many" && ulimit -n 160 && "$TOOL" -q -j 2 m*.txt 2> errors) || fail "250 files under ulimit -n 160: status $?"
[ "$(find "$work/many" -name 'm*-dN.txt' | wc -l)" = 250 ] || fail "250 files: $(head -3 "$work/many/errors")"
[ -z "$(temporaries "$work/many")" ] || fail "250 files: temporaries left"

# ---- Names: --output-dir, -o, a result named twice, a result that is a data file ----
mkdir -p "$work/names/a" "$work/names/b" "$work/names/out"
series 64 1 > "$work/names/a/x.txt"
series 64 2 > "$work/names/b/x.txt"
series 64 3 > "$work/names/y.txt"
series 64 4 > "$work/names/y-dN.txt"
# A temporary that a killed run left (no lock on it) goes, once per directory.
echo "half a result" > "$work/names/out/.dorvenk-tmp-Kil1ed"
(cd "$work/names" && "$TOOL" -q --no-log --output-dir out a/x.txt b/x.txt > /dev/null 2> errors)
status=$?
[ ! -e "$work/names/out/.dorvenk-tmp-Kil1ed" ] || fail "a stale temporary in the result directory stayed"
[ "$status" = 1 ] || fail "a result named twice: status $status"
[ -f "$work/names/out/x-dN.txt" ] || fail "--output-dir: no out/x-dN.txt"
grep -qx "dorvenk: b/x.txt: its result out/x-dN.txt is also the result of a/x.txt" "$work/names/errors" ||
  fail "a result named twice: $(cat "$work/names/errors")"
cp "$work/names/y-dN.txt" "$work/names/y-dN.keep"
(cd "$work/names" && "$TOOL" -q --no-log y.txt y-dN.txt 2> errors)
cmp -s "$work/names/y-dN.txt" "$work/names/y-dN.keep" || fail "a data file named as a result was written"
grep -q "^dorvenk: y.txt: cannot write the result y-dN.txt: same file as the data file" "$work/names/errors" ||
  fail "a result that is a data file: $(cat "$work/names/errors")"
(cd "$work/names" && "$TOOL" -q --no-log -o z.txt y.txt) || fail "-o: status $?"
(cd "$work/names" && "$TOOL" -q --no-log - < y.txt > y-stdout.txt) || fail "-: status $?"
cmp -s "$work/names/z.txt" "$work/names/y-stdout.txt" || fail "-o and - give other bytes"
[ -z "$(temporaries "$work/names")" ] || fail "temporaries left: $(temporaries "$work/names")"

# ---- A full disk (file size limit): every result fails whole, the earlier stays ----
mkdir -p "$work/full"
for i in 1 2 3; do series 4096 "$i" > "$work/full/g$i.txt"; done
echo "earlier" > "$work/full/g2-dN.txt"
(cd "$work/full" && ulimit -f 64 && "$TOOL" -q --no-log -j 2 g1.txt g2.txt g3.txt 2> errors)
status=$?
[ "$status" = 1 ] || fail "full disk: status $status"
[ "$(grep -c 'cannot write the result g[123]-dN.txt: File too large' "$work/full/errors")" = 3 ] ||
  fail "full disk: $(cat "$work/full/errors")"
[ "$(cat "$work/full/g2-dN.txt")" = earlier ] || fail "full disk: the earlier result changed"
[ ! -e "$work/full/g1-dN.txt" ] && [ ! -e "$work/full/g3-dN.txt" ] || fail "full disk: a result appeared"
[ -z "$(temporaries "$work/full")" ] || fail "full disk: temporaries left"

# ---- A rename that fails: that file fails, the others are in place ----
mkdir -p "$work/rename"
for i in 1 2 3; do series 128 "$i" > "$work/rename/h$i.txt"; done
(cd "$work/rename" && FAULT_FILE=h2-dN.txt FAULT_OP=rename LD_PRELOAD=$SHIM \
  "$TOOL" -q --no-log h1.txt h2.txt h3.txt 2> errors)
status=$?
[ "$status" = 1 ] || fail "failed rename: status $status"
grep -qx "dorvenk: h2.txt: cannot write the result h2-dN.txt: Input/output error" "$work/rename/errors" ||
  fail "failed rename: $(cat "$work/rename/errors")"
[ -f "$work/rename/h1-dN.txt" ] && [ -f "$work/rename/h3-dN.txt" ] && [ ! -e "$work/rename/h2-dN.txt" ] ||
  fail "failed rename: wrong results: $(ls "$work/rename")"
[ -z "$(temporaries "$work/rename")" ] || fail "failed rename: temporaries left"

# ---- A sync that fails: no result of the group takes its name ----
mkdir -p "$work/sync"
for i in 1 2 3; do series 128 "$i" > "$work/sync/m$i.txt"; done
echo earlier > "$work/sync/m2-dN.txt"
(cd "$work/sync" && FAULT_OP=syncfs LD_PRELOAD=$SHIM "$TOOL" -q --no-log m1.txt m2.txt m3.txt 2> errors)
status=$?
[ "$status" = 1 ] || fail "failed sync: status $status"
[ "$(grep -c '^dorvenk: m[123].txt: cannot write the result m[123]-dN.txt: Input/output error$' "$work/sync/errors")" = 3 ] ||
  fail "failed sync: $(cat "$work/sync/errors")"
[ "$(cat "$work/sync/m2-dN.txt")" = earlier ] || fail "failed sync: the earlier result changed"
[ ! -e "$work/sync/m1-dN.txt" ] && [ ! -e "$work/sync/m3-dN.txt" ] || fail "failed sync: a result appeared"
[ -z "$(temporaries "$work/sync")" ] || fail "failed sync: temporaries left"

# ---- A signal while results wait for their rename: none of them stays ----
mkdir -p "$work/signal"
for i in 1 2 3 4; do series 128 "$i" > "$work/signal/k$i.txt"; done
# The last file's reads go slowly: by then the first three results are
# written and wait for the common sync and their rename.
(cd "$work/signal" && FAULT_FILE=k4.txt FAULT_OP=read FAULT_DELAY_US=3000000 FAULT_MARK="$work/mark" \
  LD_PRELOAD=$SHIM exec "$TOOL" -q -j 1 k1.txt k2.txt k3.txt k4.txt 2> errors) &
pid=$!
for _ in $(seq 1 600); do [ -e "$work/mark" ] && break; sleep 0.05; done
[ -e "$work/mark" ] || fail "signal: the slow read never began"
pending=$(find "$work/signal" -name '.dorvenk-*' | wc -l)
[ "$pending" = 3 ] || fail "signal: $pending results waiting, 3 expected"
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" = 143 ] || fail "signal: status $status, 143 expected"
[ -z "$(temporaries "$work/signal")" ] || fail "signal: temporaries left: $(temporaries "$work/signal")"
[ -z "$(find "$work/signal" -name '*-dN.txt')" ] || fail "signal: a result appeared"
[ ! -e "$work/signal/wavelet_log.txt" ] || fail "signal: records of results that never appeared"

# ---- Progress: on a terminal only, once the batch has taken a second ----
mkdir -p "$work/progress"
for i in 1 2 3; do series 64 "$i" > "$work/progress/p$i.txt"; done
# The second file's reads take 0.7 s each, so the batch passes a second.
if command -v script > /dev/null; then
  # The summary goes to a file, standard error to the terminal.
  (cd "$work/progress" && FAULT_FILE=p2.txt FAULT_OP=read FAULT_DELAY_US=700000 LD_PRELOAD=$SHIM \
    script -qec "$TOOL --no-log -j 1 p1.txt p2.txt p3.txt 2> /dev/tty > summary; echo status \$?" /dev/null \
    > shown < /dev/null)
  grep -q "dorvenk: 2 done, 0 failed, [0-9]* files/s" "$work/progress/shown" ||
    fail "progress: no progress line on the terminal: $(cat -A "$work/progress/shown" | head -5)"
  # The erasing blanks come last, right before the shell's "status".
  tr -d '\n' < "$work/progress/shown" | grep -q $'\r *\rstatus 0' ||
    fail "progress: the line is not erased at the end"
  [ "$(wc -l < "$work/progress/summary")" = 3 ] || fail "progress: the summary lines are not all there"
  grep -q 'done' "$work/progress/summary" && fail "progress: the progress line went to standard output"
  (cd "$work/progress" && FAULT_FILE=p2.txt FAULT_OP=read FAULT_DELAY_US=700000 LD_PRELOAD=$SHIM \
    "$TOOL" --no-log -j 1 p1.txt p2.txt p3.txt > /dev/null 2> errors)
  [ ! -s "$work/progress/errors" ] || fail "progress: a progress line where standard error is no terminal"
else
  echo "SKIP: script (util-linux) not found; the progress line is not checked"
fi

if [ "$failures" = 0 ]; then echo "batch: all cases passed"; fi
exit $((failures > 0))
