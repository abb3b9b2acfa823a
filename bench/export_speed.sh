#!/bin/sh
# Times `quillon-cli export FOLDER DEST --merge` and the per-security export
# (the whole process, on one core) on a generated folder, by default of 215
# securities and 360,000 records, writing to a folder in /dev/shm (or a
# temporary folder when there is none), next to `quillon-cli dump FOLDER`
# for scale. RUNS (default 20) runs of each when hyperfine is not there.
#
#   bench/export_speed.sh [BUILD_DIR [SECURITIES RECORDS]]
#       (BUILD_DIR configured with -DQUILLON_BUILD_BENCH=ON)
#   bench/export_speed.sh build-bench 2846 11331   many small securities
set -eu
build=${1:-build}
securities=${2:-215}
records=${3:-360000}
runs=${RUNS:-20}
cli=$build/cli/quillon-cli
make=$build/bench/make_dump_folder
cmake --build "$build" --target quillon-cli make_dump_folder >/dev/null
folder=$(mktemp -d /tmp/quillon-export-XXXXXX)
if [ -d /dev/shm ]; then dest=$(mktemp -d /dev/shm/quillon-export-XXXXXX); else dest=$(mktemp -d); fi
trap 'rm -rf "$folder" "$dest"' EXIT
"$make" "$folder" "$securities" "$records"
echo "folder: $securities securities, $records records; output in $dest"
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 3 --min-runs 20 \
        "taskset -c 0 $cli export $folder $dest --merge" \
        "taskset -c 0 $cli export $folder $dest" \
        "taskset -c 0 $cli dump $folder"
else
    for cmd in "taskset -c 0 $cli export $folder $dest --merge" "taskset -c 0 $cli export $folder $dest"; do
        start=$(date +%s%N)
        for _ in $(seq "$runs"); do $cmd >/dev/null; done
        end=$(date +%s%N)
        echo "$cmd: $(( (end - start) / (runs * 1000000) )) ms a run"
    done
fi
echo "records/s = $records / (the mean time in s)"
