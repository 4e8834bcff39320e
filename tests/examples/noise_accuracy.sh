#!/usr/bin/env bash
# docs/noise-accuracy.md is what scripts/noise-accuracy makes of the
# estimates committed beside it (docs/noise-accuracy-estimates.txt), and the
# programs still give those estimates. Recomputing all 640 takes 640 runs of
# dorvenk-noise, so this test recomputes those of SAMPLE_SEEDS: the committed
# examples' seed (whose estimates the first table shows one by one) and one
# other, both sizes, every signal and order and --mad, 128 estimates. The other seeds'
# estimates are checked through the committed file only; the whole
# regeneration is the test examples.noise-accuracy.full, made when the
# build is configured with -DDORVENK_FULL_TABLE_CHECKS=ON.
#
#   noise_accuracy.sh SOURCE_DIR NOISE GENERATOR
set -u
SOURCE_DIR=$1
readonly SAMPLE_SEEDS="20480 110480"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
mkdir -p "$build/src/noise" "$build/examples"
ln -s "$2" "$build/src/noise/dorvenk-noise"
ln -s "$3" "$build/examples/dorvenk-example-signals"
script=$SOURCE_DIR/scripts/noise-accuracy
estimates=$SOURCE_DIR/docs/noise-accuracy-estimates.txt
failed=0

if ! bash "$script" --from "$estimates" > "$work/table.md"; then
  echo "FAIL: scripts/noise-accuracy --from failed"
  failed=1
elif ! cmp -s "$work/table.md" "$SOURCE_DIR/docs/noise-accuracy.md"; then
  echo "FAIL: docs/noise-accuracy.md is not the table of docs/noise-accuracy-estimates.txt (- committed, + made):"
  diff "$SOURCE_DIR/docs/noise-accuracy.md" "$work/table.md"
  failed=1
fi

if ! bash "$script" --estimates --seeds "$SAMPLE_SEEDS" "$build" > "$work/now"; then
  echo "FAIL: scripts/noise-accuracy --estimates failed"
  failed=1
else
  awk -v seeds="$SAMPLE_SEEDS" 'BEGIN { n = split(seeds, s, " "); for (i = 1; i <= n; i++) sample[s[i]] = 1 }
    $3 in sample' "$estimates" > "$work/committed"
  if [ "$(wc -l < "$work/now")" -ne 128 ] || ! cmp -s "$work/committed" "$work/now"; then
    echo "FAIL: the programs no longer give the committed estimates of seeds $SAMPLE_SEEDS (- committed, + now):"
    diff "$work/committed" "$work/now" | head -20
    echo "If the change is meant:"
    echo "  scripts/noise-accuracy --estimates > docs/noise-accuracy-estimates.txt"
    echo "  scripts/noise-accuracy --from docs/noise-accuracy-estimates.txt > docs/noise-accuracy.md"
    failed=1
  fi
fi
exit $failed
