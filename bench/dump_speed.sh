#!/bin/sh
# Times `quillon-cli dump FOLDER` (the whole process) on a generated folder
# of 215 securities and 360,000 records: on one core (taskset -c 0) and with
# the cores it may use (up to 4). Output goes to /dev/null. Uses hyperfine
# (Debian package hyperfine) when present, else a timing loop.
#
#   bench/dump_speed.sh [BUILD_DIR]     (a Release or RelWithDebInfo tree
#                                        configured with -DQUILLON_BUILD_BENCH=ON)
set -eu
build=${1:-build}
cli=$build/cli/quillon-cli
make=$build/bench/make_dump_folder
cmake --build "$build" --target quillon-cli make_dump_folder >/dev/null
folder=$(mktemp -d /tmp/quillon-dump-XXXXXX)
trap 'rm -rf "$folder"' EXIT
"$make" "$folder" 215 360000
records=$("$cli" dump "$folder" | tail -n +2 | wc -l)
echo "folder: 215 securities, $records records"

if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 5 --min-runs 40 \
        "taskset -c 0 $cli dump $folder" \
        "$cli dump $folder"
else
    for cmd in "taskset -c 0 $cli dump $folder" "$cli dump $folder"; do
        start=$(date +%s%N)
        for _ in $(seq 20); do $cmd >/dev/null; done
        end=$(date +%s%N)
        echo "$cmd: $(( (end - start) / 20000000 )) ms a run"
    done
fi
echo "records/s = $records / (the mean time in s)"
