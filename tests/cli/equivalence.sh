#!/usr/bin/env bash
# The command line gives the dialogue's bytes: for each case of the table,
# the same data file is denoised once through the dialogue (an answer file
# on standard input) and once with the options, each in a directory of its
# own; the result files must be equal byte for byte, and the run log
# records equal but for their time line.
#
#   equivalence.sh TOOL COEFS NOISE
set -u
TOOL=$(realpath "$1")
COEFS=$(realpath "$2")
NOISE=$(realpath "$3")
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A noisy series of n values, the same on every run: a sine and a step
# with pseudo-random noise from a fixed linear congruential generator.
series() {
  awk -v n="$1" 'BEGIN {
    s = 12345
    for (i = 0; i < n; ++i) {
      s = (s * 1103515245 + 12345) % 2147483648
      u = s / 2147483648 - 0.5
      v = 3 * sin(i / 9.0) + (i > n / 2 ? 2 : 0) + u
      printf "%.9f\n", v
    }
  }'
}

# Filters typed by hand: the Haar filter to 16 digits; and one that is no
# wavelet at all, which the dialogue takes as it is and the options take
# with --no-filter-check.
printf '0.7071067811865476\n0.7071067811865476\n' > "$work/haar.coef"
printf '0.5 0.5 0.5 -0.5\n' > "$work/odd.coef"

# name | n | filter (an order, or a file of coefficients) | noise | L | options
# noise: a number (typed), ar (estimated), data (the data's threshold),
# mad (the dialogue is given the value dorvenk-noise prints)
cases=(
  "even_order1_level1_typed|256|1|0.5|1|-N 1 -L 1 --sigma 0.5"
  "even_order100_level_max_ar|256|100|ar|8|-N 100 -L max --sigma ar"
  "odd_order4_level1_data|101|4|data|1|--order 4 --levels 1 --threshold-from-data"
  "odd_order2_max_typed|255|2|0.25|max|-N 2 -L max --sigma 0.25"
  "even_order8_level5_mad|2048|8|mad|5|-N 8 -L 5"
  "even_order2_level_max_ar|1000|2|ar|3|-N 2 -L 3 --sigma=ar"
  "typed_filter_haar|512|haar.coef|1.5|4|--filter HAAR -L 4 --sigma 1.5"
  "typed_filter_unchecked|64|odd.coef|data|2|--filter ODD --no-filter-check -L 2 --threshold-from-data"
  "order100_level1_mad|64|100|mad|1|-N 100 -L 1 --sigma mad"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name n filter noise levels options <<< "$entry"
  dialogue="$work/$name/dialogue"
  command_line="$work/$name/options"
  mkdir -p "$dialogue" "$command_line"
  series "$n" > "$dialogue/wave.txt"
  cp "$dialogue/wave.txt" "$command_line/wave.txt"

  if [[ $filter == *.coef ]]; then
    coefficients=$(cat "$work/$filter")
    order=$(( $(wc -w < "$work/$filter") / 2 ))
  else
    coefficients=$("$COEFS" "$filter")
    order=$filter
  fi
  case $noise in
    ar) noise_answers="no yes" ;;
    data) noise_answers="no no" ;;
    mad)
      # dorvenk-noise N with the same filter: what a dialogue user types.
      noise_answers="yes $("$NOISE" "$dialogue/wave.txt" "$order")" ;;
    *) noise_answers="yes $noise" ;;
  esac
  [ "$levels" = max ] && levels=$(awk -v n="$n" 'BEGIN { v = n; c = 0; for (i = 0; i < n; ++i) { v = int(v / 2); ++c; if (v % 2 != 0) break } print c }')
  printf 'wave\n%s\n%s\n%s\n%s\n' "$order" "$coefficients" "$noise_answers" "$levels" > "$work/$name/answers"
  (cd "$dialogue" && setsid -w "$TOOL" < "$work/$name/answers" > ../dialogue.out 2>&1)
  dialogue_status=$?

  options=${options//HAAR/$work/haar.coef}
  options=${options//ODD/$work/odd.coef}
  # shellcheck disable=SC2086
  (cd "$command_line" && setsid -w "$TOOL" $options -q wave.txt > ../options.out 2> ../options.err)
  options_status=$?

  problem=""
  [ "$dialogue_status" = 0 ] || problem+=" dialogue status $dialogue_status;"
  [ "$options_status" = 0 ] || problem+=" options status $options_status ($(head -c 300 "$work/$name/options.err"));"
  [ -s "$work/$name/options.out" ] && problem+=" options wrote to standard output with -q;"
  [ -s "$work/$name/options.err" ] && problem+=" options wrote to standard error;"
  if ! cmp -s "$dialogue/wave-dN.txt" "$command_line/wave-dN.txt"; then
    problem+=" result files differ;"
  fi
  # Each record's first line is its time of day.
  strip_time() { awk 'BEGIN { first = 1 } first { first = 0; next } { print } /^$/ { first = 1 }' "$1"; }
  if [ ! -s "$dialogue/wavelet_log.txt" ] ||
     ! cmp -s <(strip_time "$dialogue/wavelet_log.txt") <(strip_time "$command_line/wavelet_log.txt"); then
    problem+=" run log records differ;"
  fi
  leftovers=$(cd "$command_line" && ls -A | grep -v -x -e wave.txt -e wave-dN.txt -e wavelet_log.txt)
  [ -n "$leftovers" ] && problem+=" left behind: $leftovers;"
  if [ -n "$problem" ]; then
    echo "FAIL $name:$problem"
    failed=1
  else
    echo "ok   $name"
  fi
done
exit $failed
