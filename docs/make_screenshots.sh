#!/usr/bin/env bash
# Remakes the screenshots in docs/ (the datasheet, the chart, three tiled
# windows, the NSE download in the middle of a run) under the offscreen
# platform, so no display is needed:
#   docs/make_screenshots.sh [FIXTURE_FOLDER] [--dialogs]
# The folder defaults to the shared equis_small fixture. With --dialogs,
# every other screen is written too, as screen-*.png into a temporary
# folder (named at the end), to look over, with each screen's Tab order
# printed. Settings and the cache go to a throw-away folder, so the user's
# own are left alone; every download (NSE, BSE, the indices, the equity
# list, the world quotes) is served from 127.0.0.1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="${QUILLON_BUILD_DIR:-$root/build}"
dialogs=()
args=()
for a in "$@"; do
  if [ "$a" = --dialogs ]; then dialogs=(--dialogs); else args+=("$a"); fi
done
fixture="${args[0]:-$root/../shared/fixtures/metastock/equis_small}"
[ -f "$fixture/MASTER" ] || { echo "no MetaStock folder at $fixture" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target quillon_screenshots -j "$(nproc 2>/dev/null || echo 2)"
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
out="$here"
[ ${#dialogs[@]} -gt 0 ] && out=$(mktemp -d)
XDG_CONFIG_HOME="$settings/config" XDG_CACHE_HOME="$settings/cache" QT_QPA_PLATFORM=offscreen \
  "$build/docs/screenshots/quillon_screenshots" "$fixture" "$out" "${dialogs[@]}"
if [ ${#dialogs[@]} -gt 0 ]; then
  # Every screen in one folder; those for docs/ are copied there.
  cp "$out"/screenshot-*.png "$here"/
  echo "every screen: $out"
fi
