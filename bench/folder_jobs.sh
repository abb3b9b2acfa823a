#!/bin/bash
# Times the reading jobs of quillon-cli (the whole process, on one core)
# on generated folders: dump FOLDER of 215 securities / 360,000 records,
# 2,846 / 11,331 and 2,000 / 10,000,000 (5,000 each), dump of one
# 65,534-record security, list of the first two folders, --help, and the
# peak memory of the first dump. The commands take turns, RUNS times each
# (default 20; the 10 M-record dump a quarter of that), and the mean of each
# is printed (wall time; CPU time with TIME=cpu).
#
# With PEER set to another reader of the format that dumps a folder with
# `PEER -F , FOLDER`, lists it with `PEER -s FOLDER` and takes --help (atem
# does), its figures stand beside ours with the ratio ours / peer. With
# BEFORE set to another quillon-cli (an older build), its figures stand
# there too.
#
#   bench/folder_jobs.sh [BUILD_DIR]   (configured with -DQUILLON_BUILD_BENCH=ON)
#   PEER=$(../shared/peers/build-atem.sh) bench/folder_jobs.sh build-bench
set -eu
build=${1:-build}
runs=${RUNS:-20}
core=${CORE:-0}
cli=$build/cli/quillon-cli
make=$build/bench/make_dump_folder
cmake --build "$build" --target quillon-cli make_dump_folder >/dev/null
work=$(mktemp -d /tmp/quillon-jobs-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$make" "$work/f215" 215 360000
"$make" "$work/f2846" 2846 11331
"$make" "$work/f2000" 2000 10000000
"$make" "$work/one" 1 65534
one=$("$cli" list "$work/one" | cut -f1)
# On a busy machine the wall time says little: with TIME=cpu (and perf at
# hand) the figures are the CPU time of the process and its children.
perf=
[ "${TIME:-wall}" = cpu ] && command -v perf >/dev/null && perf=1
echo "${perf:+CPU time, }$runs runs on core $core (the 2,000-security dump $(( (runs + 3) / 4 )))"

programs=(ours)
[ -n "${BEFORE:-}" ] && programs+=(before)
[ -n "${PEER:-}" ] && programs+=(peer)

# The command line of job $1 for program $2 (empty: the program has no such job).
job() {
    local bin=$cli
    [ "$2" = before ] && bin=$BEFORE
    if [ "$2" = peer ]; then
        case $1 in
            dump215) echo "$PEER -F , $work/f215" ;;
            dump2846) echo "$PEER -F , $work/f2846" ;;
            dump2000) echo "$PEER -F , $work/f2000" ;;
            one) echo "$PEER -F , $work/one" ;;
            list215) echo "$PEER -s $work/f215" ;;
            list2846) echo "$PEER -s $work/f2846" ;;
            help) echo "$PEER --help" ;;
        esac
        return
    fi
    case $1 in
        dump215) echo "$bin dump $work/f215" ;;
        dump2846) echo "$bin dump $work/f2846" ;;
        dump2000) echo "$bin dump $work/f2000" ;;
        one) echo "$bin dump $work/one $one" ;;
        list215) echo "$bin list $work/f215" ;;
        list2846) echo "$bin list $work/f2846" ;;
        help) echo "$bin --help" ;;
    esac
}

jobs=(dump215 dump2846 dump2000 one list215 list2846 help)
names=("dump FOLDER, 215 securities" "dump FOLDER, 2,846 securities" "dump FOLDER, 2,000 x 5,000"
       "dump one 65,534-record security" "list, 215 securities" "list, 2,846 securities" "start-up (--help)")
declare -A total count
for j in "${jobs[@]}"; do for p in "${programs[@]}"; do total[$j.$p]=0; count[$j.$p]=0; done; done
for r in $(seq "$runs"); do
    for j in "${jobs[@]}"; do
        [ "$j" = dump2000 ] && [ $(( (r - 1) % 4 )) -ne 0 ] && continue
        for p in "${programs[@]}"; do
            cmd=$(job "$j" "$p")
            if [ -n "$perf" ]; then   # CPU time (task-clock) in ns
                perf stat -x, -e task-clock -o "$work/stat" taskset -c "$core" $cmd >/dev/null
                ns=$(awk -F, '/task-clock/ { printf "%d", $1 * 1000000 }' "$work/stat")
            else
                start=$(date +%s%N)
                taskset -c "$core" $cmd >/dev/null
                end=$(date +%s%N)
                ns=$(( end - start ))
            fi
            total[$j.$p]=$(( total[$j.$p] + ns ))
            count[$j.$p]=$(( count[$j.$p] + 1 ))
        done
    done
done

printf '%-34s' "work"
for p in "${programs[@]}"; do printf ' %12s' "$p"; done
[ -n "${PEER:-}" ] && printf ' %8s' "ratio"
echo
for i in "${!jobs[@]}"; do
    j=${jobs[$i]}
    printf '%-34s' "${names[$i]}"
    for p in "${programs[@]}"; do
        printf ' %9.1f ms' "$(echo "${total[$j.$p]} / ${count[$j.$p]} / 1000000" | bc -l)"
    done
    [ -n "${PEER:-}" ] && printf ' %7.2f x' "$(echo "${total[$j.ours]} / ${total[$j.peer]}" | bc -l)"
    echo
done

# Peak memory (maximum resident set) of the 215-security dump.
printf '%-34s' "peak memory, dump of 215"
for p in "${programs[@]}"; do
    kb=$( { /usr/bin/time -f %M taskset -c "$core" $(job dump215 "$p") >/dev/null; } 2>&1 | tail -n 1)
    eval "mem_$p=$kb"
    printf ' %9.1f MB' "$(echo "$kb / 1024" | bc -l)"
done
[ -n "${PEER:-}" ] && printf ' %7.2f x' "$(echo "$mem_ours / $mem_peer" | bc -l)"
echo
