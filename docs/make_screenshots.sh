#!/usr/bin/env bash
# Remakes the screenshots in docs/ (the datasheet, the chart, three tiled
# windows) under the offscreen platform, so no display is needed:
#   docs/make_screenshots.sh [FIXTURE_FOLDER]
# The folder defaults to the shared equis_small fixture. Settings go to a
# throw-away folder, so the user's own are left alone.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="${QUILLON_BUILD_DIR:-$root/build}"
fixture="${1:-$root/../shared/fixtures/metastock/equis_small}"
[ -f "$fixture/MASTER" ] || { echo "no MetaStock folder at $fixture" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target quillon_screenshots -j "$(nproc 2>/dev/null || echo 2)"
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=offscreen \
  "$build/docs/screenshots/quillon_screenshots" "$fixture" "$here"
