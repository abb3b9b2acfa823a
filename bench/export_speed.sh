#!/bin/bash
# Times `quillon-cli export FOLDER DEST --merge` and the per-security export
# (the whole process, on one core) on a generated folder, by default of 215
# securities and 360,000 records, writing to a folder in /dev/shm (or a
# temporary folder when there is none), next to `quillon-cli dump FOLDER`
# for scale. Each command runs RUNS times (default 20), the commands taking
# turns, and the mean of each is printed.
#
# With PEER set to another reader of the format that writes the whole
# folder as one CSV file with `PEER -F , -o FILE FOLDER` (atem does), it
# runs beside ours, and the ratios ours / peer are printed.
#
# On a busy machine the wall time says little: with TIME=cpu (and perf at
# hand) the figures are the CPU time of the process and its children.
#
# The per-security export replaces the files of the run before (one file
# made and one freed for each security); with FRESH=1 its folder is
# emptied before each run (not timed), so every name is new.
#
#   bench/export_speed.sh [BUILD_DIR [SECURITIES RECORDS]]
#       (BUILD_DIR configured with -DQUILLON_BUILD_BENCH=ON)
#   bench/export_speed.sh build-bench 2846 11331    many small securities
#   PEER=$(../shared/peers/build-atem.sh) bench/export_speed.sh build-bench
set -eu
build=${1:-build}
securities=${2:-215}
records=${3:-360000}
runs=${RUNS:-20}
core=${CORE:-0}
cli=$build/cli/quillon-cli
make=$build/bench/make_dump_folder
cmake --build "$build" --target quillon-cli make_dump_folder >/dev/null
folder=$(mktemp -d /tmp/quillon-export-XXXXXX)
if [ -d /dev/shm ]; then dest=$(mktemp -d /dev/shm/quillon-export-XXXXXX); else dest=$(mktemp -d); fi
trap 'rm -rf "$folder" "$dest"' EXIT
mkdir "$dest/merged" "$dest/each" "$dest/peer"
"$make" "$folder" "$securities" "$records"
perf=
[ "${TIME:-wall}" = cpu ] && command -v perf >/dev/null && perf=1
echo "folder: $securities securities, $records records; output in $dest; $runs runs on core $core${perf:+, CPU time}${FRESH:+, new names}"

names=("export --merge" "export per security" "dump FOLDER")
commands=("$cli export $folder $dest/merged --merge"
          "$cli export $folder $dest/each"
          "$cli dump $folder")
if [ -n "${PEER:-}" ]; then
    names+=("peer, one CSV file")
    commands+=("$PEER -F , -o $dest/peer/all.csv $folder")
fi
declare -a total
for i in "${!commands[@]}"; do total[$i]=0; done
for _ in $(seq "$runs"); do
    for i in "${!commands[@]}"; do
        if [ "$i" = 1 ] && [ "${FRESH:-}" = 1 ]; then
            rm -rf "$dest/each" && mkdir "$dest/each"
        fi
        if [ -n "$perf" ]; then   # CPU time (task-clock) in ns
            perf stat -x, -e task-clock -o "$dest/stat" taskset -c "$core" ${commands[$i]} >/dev/null
            ns=$(awk -F, '/task-clock/ { printf "%d", $1 * 1000000 }' "$dest/stat")
        else
            start=$(date +%s%N)
            taskset -c "$core" ${commands[$i]} >/dev/null
            end=$(date +%s%N)
            ns=$(( end - start ))
        fi
        total[$i]=$(( total[$i] + ns ))
    done
done
for i in "${!commands[@]}"; do
    printf '%-22s %8.1f ms\n' "${names[$i]}" "$(echo "${total[$i]} / $runs / 1000000" | bc -l)"
done
if [ -n "${PEER:-}" ]; then
    peer=${total[3]}
    for i in 0 1; do
        printf '%-22s %8.2f x the peer\n' "${names[$i]}" "$(echo "${total[$i]} / $peer" | bc -l)"
    done
fi
