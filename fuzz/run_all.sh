#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS on its seed
# corpus under AddressSanitizer and UBSan. Fails on the first crash, hang
# (an input taking over 10 s), leak, sanitizer report or broken invariant,
# leaving the input in build-fuzz/artifacts/.
#   fuzz/run_all.sh 20            every target, 20 seconds each
#   fuzz/run_all.sh 600 unzip     one target (fuzz_unzip), 10 minutes
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:?usage: fuzz/run_all.sh SECONDS [TARGET...]}
shift
build="$here/build-fuzz"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(nse_day bse_day bse_index nse_index chart table_csv zip_entry unzip quote_import csv dates_numbers symbol_list identity actions folder)
fi

# clang and its libFuzzer runtime, from Debian, when missing.
missing=()
for p in clang libclang-rt-dev cmake pkg-config qt6-base-dev libzip-dev; do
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

cd "$here"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${QUILLON_FUZZ_JOBS:-8}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/artifacts"

status=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  corpus="$build/corpus-run/$t"
  mkdir -p "$corpus"
  if [ "$t" = folder ]; then
    seeds="$build/fuzz/corpus"   # made from the fixture folders by fuzz_seed_corpus
  else
    seeds="$here/fuzz/seeds/$t"
  fi
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
    echo "fuzz_$t: no seeds in $seeds (skipped)"
    continue
  fi
  log="$build/artifacts/fuzz_$t.log"
  if "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/fuzz_$t-" "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz_$t: ${runs:-?} runs in ${seconds} s, no finding"
  else
    echo "fuzz_$t: FAILED (see $log)"
    grep -E 'ERROR|invariant failed|runtime error|SUMMARY|Test unit written' "$log" | head -8 || true
    status=1
  fi
done
exit $status
