#!/bin/sh
# Times `quillon-cli gaps FOLDER` (the whole process: the calendar, the
# folder's dates, the report) on a generated folder of 2,000 securities of
# 5,000 records each. Uses hyperfine when present, else a timing loop.
#
#   bench/gaps_speed.sh [BUILD_DIR]     (a Release or RelWithDebInfo tree
#                                        configured with -DQUILLON_BUILD_BENCH=ON)
set -eu
build=${1:-build}
cli=$build/cli/quillon-cli
make=$build/bench/make_dump_folder
cmake --build "$build" --target quillon-cli make_dump_folder >/dev/null
folder=$(mktemp -d /tmp/quillon-gaps-XXXXXX)
home=$(mktemp -d /tmp/quillon-gaps-home-XXXXXX)
trap 'rm -rf "$folder" "$home"' EXIT
"$make" "$folder" 2000 10000000
echo "folder: 2000 securities, 10,000,000 records ($(du -sh "$folder" | cut -f1))"
# A home of its own, so no cached holiday list of the user's counts.
run="env HOME=$home XDG_DATA_HOME=$home $cli gaps $folder"
$run | tail -n 1 || true
if command -v hyperfine >/dev/null; then
    hyperfine -N -i --warmup 2 --min-runs 10 "$run"
else
    start=$(date +%s%N)
    for _ in $(seq 10); do $run >/dev/null || true; done
    end=$(date +%s%N)
    echo "quillon-cli gaps: $(( (end - start) / 10000000 )) ms a run (files in the page cache)"
fi
