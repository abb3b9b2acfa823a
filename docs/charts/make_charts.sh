#!/usr/bin/env bash
# The chart pictures in docs/charts, drawn offscreen by quillon-chart-png (the
# chart window's picture): histories shaped like two ASX securities (AWC,
# 0.83 to 8.61 over 6,817 days; AZK, 0.12 to 0.25 over 300 days) and one of
# 65,000 records, made by make_data.py.
#   docs/charts/make_charts.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../build}
png="$build/view/quillon-chart-png"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export QT_QPA_PLATFORM=offscreen

python3 "$here/make_data.py" AWC 0.83 8.61 6817 1999-01-04 "$data/awc.csv"
python3 "$here/make_data.py" AZK 0.12 0.25 300 2023-10-02 "$data/azk.csv"
python3 "$here/make_data.py" LONG 12 2400 65000 1776-01-01 "$data/long.csv"

"$png" --csv "$data/awc.csv" AWC "$here/awc_all_line.png" --all --style line --size 1920x1080 --volume --log
"$png" --csv "$data/awc.csv" AWC "$here/awc_latest_candle.png" --style candle --size 800x500 --volume
"$png" --csv "$data/azk.csv" AZK "$here/azk_bar.png" --all --style bar --size 800x500 --volume
"$png" --csv "$data/long.csv" LONG "$here/long_all_candle.png" --all --style candle --size 1920x1080
