#!/bin/bash
# The rules of the source folders, checked on every header and source file:
#
#   every folder   includes exactly the project folders its library links
#                  (the LINKS of its dorvenk_folder_library call): the link
#                  graph is the include graph, and no include points at a
#                  folder the library does not link;
#   text/          no POSIX header (<....h>, <csignal>) and no stream header
#                  but <streambuf>, the character source the scanner reads;
#                  nothing of the project outside itself;
#   simd/          nothing of the project outside itself;
#   wavelet/stages nothing that touches files, streams or the console: only
#                  the standard headers of arithmetic and spans, simd/ and
#                  itself.
#
# Usage: folder_rules.sh SOURCE_DIR        checks SOURCE_DIR/src
#        folder_rules.sh --self-test SOURCE_DIR
#            copies the tree, plants one violation of each rule in turn and
#            expects each to be found, then expects the clean copy to pass.
set -u

# The project folders a file includes, one a line ("text" for "text/x.hpp").
project_includes() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' "$@" | sort -u
}

# The standard or system headers a file includes, one a line, with <>.
system_includes() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(<[^>]*>\).*/\1/p' "$@" | sort -u
}

check_tree() {
  local src=$1 failures=0 dir folder links includes extra missing
  for dir in "$src"/*/; do
    folder=$(basename "$dir")
    local files=("$dir"*.hpp "$dir"*.cpp)
    local existing=()
    for f in "${files[@]}"; do [ -e "$f" ] && existing+=("$f"); done
    [ ${#existing[@]} -eq 0 ] && continue
    if [ ! -f "$dir/CMakeLists.txt" ]; then
      echo "src/$folder: no CMakeLists.txt with its library" >&2
      failures=$((failures + 1))
      continue
    fi
    # LINKS of the folder's library call, across lines, up to its ")".
    links=$(tr '\n' ' ' <"$dir/CMakeLists.txt" |
      sed -n "s/.*dorvenk_folder_library(${folder}\b\([^)]*\)).*/\1/p" |
      sed -n 's/.*LINKS\(.*\)/\1/p' | tr ' ' '\n' | sed '/^$/d' | sort -u)
    includes=$(project_includes "${existing[@]}" | grep -vx "$folder" | grep -vx 'version\.hpp' || true)
    extra=$(comm -23 <(printf '%s\n' "$includes" | sed '/^$/d') <(printf '%s\n' "$links" | sed '/^$/d'))
    missing=$(comm -13 <(printf '%s\n' "$includes" | sed '/^$/d') <(printf '%s\n' "$links" | sed '/^$/d'))
    if [ -n "$extra" ]; then
      echo "src/$folder includes folders its library does not link: $(echo $extra)" >&2
      failures=$((failures + 1))
    fi
    if [ -n "$missing" ]; then
      echo "src/$folder links folders it does not include: $(echo $missing)" >&2
      failures=$((failures + 1))
    fi
  done

  local bad
  # text/: no system interface, no stream but the scanner's character source.
  bad=$(system_includes "$src"/text/*.hpp "$src"/text/*.cpp |
    grep -E '\.h>$|^<csignal>$|^<c?stdio(\.h)?>$|^<(iostream|fstream|sstream|ostream|istream|iosfwd|filesystem|thread)>$' || true)
  if [ -n "$bad" ]; then
    echo "src/text includes a POSIX or stream header: $(echo $bad)" >&2
    failures=$((failures + 1))
  fi
  bad=$(project_includes "$src"/text/*.hpp "$src"/text/*.cpp | grep -vx text || true)
  if [ -n "$bad" ]; then
    echo "src/text includes the project outside itself: $(echo $bad)" >&2
    failures=$((failures + 1))
  fi
  bad=$(project_includes "$src"/simd/*.hpp "$src"/simd/*.cpp | grep -vx simd || true)
  if [ -n "$bad" ]; then
    echo "src/simd includes the project outside itself: $(echo $bad)" >&2
    failures=$((failures + 1))
  fi
  # The stages: arithmetic only.
  bad=$( (system_includes "$src"/wavelet/stages.hpp "$src"/wavelet/stages.cpp |
      grep -vxE '<(algorithm|cmath|cstddef|span)>'
    project_includes "$src"/wavelet/stages.hpp "$src"/wavelet/stages.cpp |
      grep -vxE 'simd|wavelet') || true)
  if [ -n "$bad" ]; then
    echo "src/wavelet/stages includes what touches files, streams or the console: $(echo $bad)" >&2
    failures=$((failures + 1))
  fi
  return $((failures > 0))
}

if [ "${1:-}" != "--self-test" ]; then
  check_tree "$1/src"
  exit $?
fi

# The self-test: each planted violation must be found.
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
plant() {
  local what=$1 file=$2 line=$3
  rm -rf "$work/src"
  cp -r "$source_dir/src" "$work/src"
  if [ -n "$file" ]; then
    sed -i "0,/^#include/s||${line}\n#include|" "$work/src/$file"
  fi
  if check_tree "$work/src" 2>"$work/said"; then
    if [ -n "$file" ]; then
      echo "planted violation not found: $what" >&2
      status=1
    fi
  elif [ -z "$file" ]; then
    echo "the clean copy fails:" >&2
    cat "$work/said" >&2
    status=1
  else
    echo "found: $what: $(head -1 "$work/said")"
  fi
}
plant "clean copy" "" ""
plant "text/ includes a POSIX header" text/scan.cpp '#include <unistd.h>'
plant "text/ includes a stream" text/g6.cpp '#include <iostream>'
plant "text/ includes files/" text/format.cpp '#include "files/text_file.hpp"'
plant "simd/ includes text/" simd/isa.cpp '#include "text/format.hpp"'
plant "stages include a file header" wavelet/stages.cpp '#include <fstream>'
plant "stages include files/" wavelet/stages.hpp '#include "files/text_file.hpp"'
plant "data/ includes a folder it does not link" data/samples.cpp '#include "wavelet/rules.hpp"'
# A link no file needs any more.
rm -rf "$work/src"
cp -r "$source_dir/src" "$work/src"
sed -i 's/LINKS limits text/LINKS limits report text/' "$work/src/data/CMakeLists.txt"
if check_tree "$work/src" 2>"$work/said"; then
  echo "planted violation not found: data/ links report/ without including it" >&2
  status=1
else
  echo "found: a link without an include: $(head -1 "$work/said")"
fi
exit $status
