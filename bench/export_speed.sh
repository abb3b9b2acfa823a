#!/bin/sh
# Times `quillon-cli export FOLDER DEST --merge` and the per-security export
# (the whole process, on one core) on a generated folder of 215 securities
# and 360,000 records, writing to a folder in /dev/shm (or a temporary
# folder when there is none), next to `quillon-cli dump FOLDER` for scale.
#
#   bench/export_speed.sh [BUILD_DIR]   (configured with -DQUILLON_BUILD_BENCH=ON)
set -eu
build=${1:-build}
cli=$build/cli/quillon-cli
make=$build/bench/make_dump_folder
cmake --build "$build" --target quillon-cli make_dump_folder >/dev/null
folder=$(mktemp -d /tmp/quillon-export-XXXXXX)
if [ -d /dev/shm ]; then dest=$(mktemp -d /dev/shm/quillon-export-XXXXXX); else dest=$(mktemp -d); fi
trap 'rm -rf "$folder" "$dest"' EXIT
"$make" "$folder" 215 360000
echo "folder: 215 securities, 360000 records; output in $dest"
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 3 --min-runs 20 \
        "taskset -c 0 $cli export $folder $dest --merge" \
        "taskset -c 0 $cli export $folder $dest" \
        "taskset -c 0 $cli dump $folder"
else
    for cmd in "taskset -c 0 $cli export $folder $dest --merge" "taskset -c 0 $cli export $folder $dest"; do
        start=$(date +%s%N)
        for _ in $(seq 20); do $cmd >/dev/null; done
        end=$(date +%s%N)
        echo "$cmd: $(( (end - start) / 20000000 )) ms a run"
    done
fi
echo "records/s = 360000 / (the mean time in s)"
