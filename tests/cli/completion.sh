#!/usr/bin/env bash
# The bash completion of dorvenk, loaded as bash-completion loads it: the
# options, the words of --sigma, --rule and --levels, data files without results.
#
#   completion.sh COMPLETION_FILE
set -u
completion=$(realpath "$1")
framework=/usr/share/bash-completion/bash_completion
if [ ! -f "$framework" ]; then
  echo "FAIL: $framework not found; bash scripts/install-deps installs it (Debian package bash-completion)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch a.txt a-dN.txt b.txt notes.md && mkdir out

# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -r -a COMP_WORDS <<< "$COMP_LINE"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _dorvenk dorvenk "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
failed=0
check() {
  local got
  got=$(complete_line "$1")
  if [ "$got" != "$2" ]; then
    echo "FAIL: \"$1\" completes to \"$got\", expected \"$2\""
    failed=1
  fi
}
check "dorvenk --si" "--sigma --sigma-per-level "
check "dorvenk --sigma " "ar mad robust "
check "dorvenk --sigma r" "robust "
check "dorvenk --rule " "bayes sure universal "
check "dorvenk --shifts " " "
check "dorvenk --b" "--best "
check "dorvenk --k" "--keep-approximations "
check "dorvenk -L m" "max "
check "dorvenk --no-" "--no-filter-check --no-log "
check "dorvenk -N 4 " "a.txt b.txt out "
check "dorvenk --output-dir " "out "
[ "$failed" = 0 ] && echo "completion: all cases passed"
exit $failed
