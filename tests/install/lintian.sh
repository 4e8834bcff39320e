#!/usr/bin/env bash
# The Debian package CPack makes, checked by lintian (Debian package
# lintian) as a Debian reviewer would, every tag shown
# (-i -I -E --pedantic): the test fails on any error or warning, and on the
# information tags of an unhardened or unstripped binary and a missing
# changelog, which lintian reports only as information.
#
#   lintian.sh BUILD_DIR
set -u
BUILD_DIR=$1
export LC_ALL=C.UTF-8

if ! command -v lintian > /dev/null; then
  echo "FAIL: lintian not found; bash scripts/install-deps installs it (Debian package lintian)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
deb=$(ls "$work"/package/*.deb)
lintian -i -I -E --pedantic --show-overrides --tag-display-limit 0 "$deb" > "$work/lintian.out" 2>&1
# The tags lintian gives only as information that still matter here.
named='hardening-no-bindnow|hardening-no-fortify-functions|hardening-no-relro|hardening-no-pie|binary-has-unneeded-section|no-changelog|unstripped-binary-or-object|no-copyright-file'
bad=$(grep -E "^[EW]: |^I: [^ ]+: ($named)( |$)" "$work/lintian.out")
if [ -n "$bad" ]; then
  echo "FAIL: lintian on $(basename "$deb"):"
  echo "$bad"
  echo "--- lintian's explanations:"
  cat "$work/lintian.out"
  exit 1
fi
# The one tag the package overrides (packaging/lintian-overrides): the tool
# makes no call that fortification checks at run time. That it was compiled
# with the flag is checked here instead, in the flags of every library and
# program that makes up the tool.
overridden=$(grep -E '^O: ' "$work/lintian.out")
if [ -n "$(grep -v 'hardening-no-fortify-functions \[usr/bin/dorvenk\]' <<< "$overridden")" ]; then
  echo "FAIL: lintian tags overridden beyond the fortify note on usr/bin/dorvenk:"
  echo "$overridden"
  exit 1
fi
for flags in "$BUILD_DIR"/CMakeFiles/dorvenk.dir/flags.make "$BUILD_DIR"/src/*/CMakeFiles/dorvenk_*.dir/flags.make; do
  grep -q -- '-D_FORTIFY_SOURCE=2' "$flags" || { echo "FAIL: $flags lacks -D_FORTIFY_SOURCE=2"; exit 1; }
done
echo "lintian on $(basename "$deb"): no error, no warning, none of the named tags; other tags:"
grep -E '^[A-Z]: ' "$work/lintian.out" || echo "(none)"
