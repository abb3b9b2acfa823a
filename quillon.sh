#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs what is missing, builds, then
#   ./quillon.sh run [ARGS]   starts the application
#   ./quillon.sh test         runs every test (offscreen, no display needed)
#   ./quillon.sh build        only builds
#   ./quillon.sh package      builds build/quillon_<version>_<arch>.deb (install
#                             prefix /usr) and checks it with lintian
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mode=${1:-run}
[ $# -gt 0 ] && shift
build="${QUILLON_BUILD_DIR:-$here/build}"

packages=(cmake make g++ pkg-config qt6-base-dev qt6-qpa-plugins libzip-dev)
# The tests also check written folders with an independent reader in Python.
[ "$mode" = test ] && packages+=(python3)
# The package: man pages, icons, dependencies, the file checks and lintian.
[ "$mode" = package ] && packages+=(help2man librsvg2-bin dpkg-dev file lintian)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# A package installs under /usr, and the program looks for its data there.
[ "$mode" = package ] && cmake "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$jobs"

case "$mode" in
  run)
    exec "$build/app/quillon" "$@" ;;
  test)
    cd "$build"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@" ;;
  build)
    ;;
  package)
    (cd "$build" && cpack -G DEB)
    "$here/packaging/check_package.sh" --no-build "$build" ;;
  *)
    echo "usage: $0 run|test|build|package" >&2; exit 2 ;;
esac
