#!/usr/bin/env bash
# Two package builds of one commit give the same .deb, byte for byte: the
# second one made later, with every installed file's time stamp changed in
# the build folder, in another time zone. Under another umask the files,
# folders and their modes are still the same bytes (cpack takes the modes of
# the package's own three members from the umask). Without
# SOURCE_DATE_EPOCH in the environment the package's time stamps are those
# of the last commit (or, outside a git checkout, of the changelog's latest
# entry); SOURCE_DATE_EPOCH set decides.
#
#   reproducible_package.sh SOURCE_DIR BUILD_DIR
set -u
SOURCE_DIR=$1
BUILD_DIR=$2
export LC_ALL=C
unset SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

package() {  # folder, then environment assignments for cpack
  local folder=$1
  shift
  if ! env "$@" cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/$folder" > "$work/$folder.log" 2>&1; then
    cat "$work/$folder.log"
    echo "FAIL: cpack -G DEB"
    exit 1
  fi
  ls "$work/$folder"/*.deb
}
# The newest time stamp inside a package, as seconds since 1970.
newest_time() {
  dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time | awk '{ print $4 "T" $5 "Z" }' | sort | tail -1 |
    xargs -I{} date -u -d {} +%s
}

first=$(umask 022; package one TZ=UTC)
# Every file the package takes from the build folder gets a new time stamp.
touch "$BUILD_DIR/dorvenk" "$BUILD_DIR/dorvenk-plot" "$BUILD_DIR"/man/*.gz "$BUILD_DIR"/doc/*
second=$(umask 022; package two TZ=Asia/Tokyo)
cmp -s "$first" "$second" || fail "two package builds differ: $(cmp "$first" "$second")"
tight=$(umask 077; package tight TZ=UTC)
for part in --fsys-tarfile --ctrl-tarfile; do
  cmp -s <(dpkg-deb "$part" "$first") <(dpkg-deb "$part" "$tight") || fail "under umask 077 dpkg-deb $part differs"
done

if [ "$(git -C "$SOURCE_DIR" rev-parse --show-toplevel 2> /dev/null)" = "$(realpath "$SOURCE_DIR")" ]; then
  wanted=$(git -C "$SOURCE_DIR" log -1 --format=%ct)
  what="the last commit"
else
  wanted=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$SOURCE_DIR/packaging/changelog" | head -1)" +%s)
  what="the changelog's latest entry"
fi
[ "$(newest_time "$first")" = "$wanted" ] ||
  fail "the package's time stamps end at $(newest_time "$first"), not at $what ($wanted)"

# SOURCE_DATE_EPOCH set by the caller decides.
third=$(package three SOURCE_DATE_EPOCH=1700000000)
[ "$(newest_time "$third")" = 1700000000 ] || fail "SOURCE_DATE_EPOCH=1700000000 gave $(newest_time "$third")"

[ $failed -eq 0 ] || exit 1
echo "two package builds of one commit: the same $(stat -c %s "$first") bytes; time stamps from $what"
