#!/usr/bin/env bash
# Builds the Debian package and checks it the way a desktop sees it: the
# package is unpacked into a scratch root (dpkg -x) and every file the
# applications menu, the icon theme, the software centre, man and bash
# completion look for must be where they look.
#
#   packaging/check_package.sh [--no-build] [BUILD_DIR]
#
# --no-build checks the .deb already in BUILD_DIR (default: build/).
# lintian runs when it is installed; an error from it fails the check.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_first=1
if [ "${1:-}" = --no-build ]; then build_first=0; shift; fi
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd || echo "${1:-$here/build}")

if [ $build_first = 1 ]; then
  QUILLON_BUILD_DIR="$build" "$here/quillon.sh" package
  exit $?   # quillon.sh package checks the package it made
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/quillon_${version}_${arch}.deb"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

[ -f "$deb" ] || { echo "FAIL: no package $deb" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

has() {  # has PATH WHAT
  if [ -e "$root$1" ]; then ok "$2: $1"; else fail "$2 missing: $1"; fi
}

# The programs, and where they read their data.
for p in quillon quillon-cli; do
  if [ -x "$root/usr/bin/$p" ]; then ok "program /usr/bin/$p"; else fail "program /usr/bin/$p"; fi
done
# quillon-cli starts this one for the commands it does not run itself.
if [ -x "$root/usr/libexec/quillon/quillon-cli-commands" ]; then
  ok "program /usr/libexec/quillon/quillon-cli-commands"
else
  fail "program /usr/libexec/quillon/quillon-cli-commands"
fi
# (Qt keeps the folder's name as UTF-16 text.)
strings -el "$root/usr/bin/quillon" | grep -qx "/usr/share/quillon" \
  || fail "quillon does not look in /usr/share/quillon (built with another install prefix?)"
has /usr/share/quillon/symbols.csv "symbol list"
has /usr/share/quillon/guide/index.md "user guide"
# Every image the guide shows is installed with it.
for page in "$root"/usr/share/quillon/guide/*.md; do
  for img in $(grep -o '](images/[^)]*)' "$page" | sed 's/^](//; s/)$//'); do
    [ -f "$root/usr/share/quillon/guide/$img" ] || fail "$(basename "$page") shows a missing $img"
  done
done

# The applications menu.
desktop=/usr/share/applications/quillon.desktop
has $desktop "menu entry"
if [ -f "$root$desktop" ]; then
  grep -q '^Categories=.*Office;.*Finance;' "$root$desktop" || fail "menu entry not in Office;Finance;"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root$desktop")
  [ -x "$root/usr/bin/$exec_name" ] || fail "menu entry starts $exec_name, which is not in /usr/bin"
  icon=$(sed -n 's/^Icon=//p' "$root$desktop")
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root$desktop" || fail "desktop-file-validate"
  fi
fi

# The icon theme: the SVG and the PNG sizes, each of its size.
has "/usr/share/icons/hicolor/scalable/apps/${icon:-quillon}.svg" "scalable icon"
for size in 48 64 128 256; do
  png="/usr/share/icons/hicolor/${size}x${size}/apps/${icon:-quillon}.png"
  has "$png" "icon ${size}px"
  if [ -f "$root$png" ]; then
    file "$root$png" | grep -q "PNG image data, $size x $size" || fail "$png is not $size x $size: $(file -b "$root$png")"
  fi
done

# The software centre.
metainfo=/usr/share/metainfo/quillon.metainfo.xml
has $metainfo "AppStream metainfo"
if [ -f "$root$metainfo" ]; then
  grep -q "<launchable type=\"desktop-id\">quillon.desktop</launchable>" "$root$metainfo" \
    || fail "metainfo does not name quillon.desktop"
  grep -q "<release version=\"$version\"" "$root$metainfo" || fail "metainfo has no release $version"
  screenshot=$(sed -n 's/^QUILLON_SCREENSHOT_URL:STRING=//p' "$build/CMakeCache.txt")
  if [ -n "$screenshot" ]; then
    grep -q "<image>$screenshot</image>" "$root$metainfo" || fail "metainfo lacks the screenshot $screenshot"
  fi
  if command -v appstreamcli >/dev/null; then
    # Errors fail; the warning that the id is no reversed domain name stays
    # until the project has a domain.
    appstream_out=$(appstreamcli validate --no-net "$root$metainfo" 2>&1 || true)
    echo "$appstream_out"
    echo "$appstream_out" | grep -q '^E:' && fail "appstreamcli validate reports errors"
  fi
fi

# Man pages: quillon-cli and each command its help lists.
has /usr/share/man/man1/quillon.1.gz "man page of the program"
has /usr/share/man/man1/quillon-cli.1.gz "man page"
for command in $("$root/usr/bin/quillon-cli" --help | sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\{0,1\}$/\1/p' | sort -u); do
  [ "$command" = help ] && continue
  has "/usr/share/man/man1/quillon-cli-$command.1.gz" "man page of $command"
done

# Bash completion, and the package's own documents.
has /usr/share/bash-completion/completions/quillon-cli "bash completion"
has /usr/share/doc/quillon/copyright "copyright"
has /usr/share/doc/quillon/changelog.gz "changelog"

# Dependencies computed from the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q "libqt6widgets6" || fail "Depends lacks libqt6widgets6 (dpkg-shlibdeps)"

if command -v lintian >/dev/null; then
  echo "lintian:"
  lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
  echo "$lintian_out"
  if echo "$lintian_out" | grep -q '^E:'; then fail "lintian reports errors"; fi
else
  echo "lintian is not installed: not run"
fi

if [ $failures -gt 0 ]; then
  echo "$deb: $failures failed checks" >&2
  exit 1
fi
echo "$deb: all checks passed"
