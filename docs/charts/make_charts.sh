#!/usr/bin/env bash
# The chart pictures in docs/charts, drawn offscreen by `quillon-cli chart`
# (the chart window's picture): histories shaped like two ASX securities
# (AWC, 0.83 to 8.61 over 6,817 days; AZK, 0.12 to 0.25 over 300 days) and
# one of 65,000 records, made by make_data.py and imported into a data folder
# with `quillon-cli import`.
#   docs/charts/make_charts.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../build}
cli="$build/cli/quillon-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

python3 "$here/make_data.py" AWC 0.83 8.61 6817 1999-01-04 "$work/awc.csv"
python3 "$here/make_data.py" AZK 0.12 0.25 300 2023-10-02 "$work/azk.csv"
python3 "$here/make_data.py" LONG 12 2400 65000 1900-01-01 "$work/long.csv" --every-day
mkdir "$work/folder"
"$cli" create "$work/folder" --from 1900-01-01 AWC="AWC TEST" AZK="AZK TEST" LONG="LONG TEST" > /dev/null
for s in awc azk long; do
  "$cli" import "$work/folder" "${s^^}" "$work/$s.csv" > /dev/null
done

"$cli" chart "$work/folder" AWC "$here/awc_all_line.png" --all --style line --size 1920x1080 --volume --log
"$cli" chart "$work/folder" AWC "$here/awc_latest_candle.png" --style candle --size 800x500 --volume --averages 50,200
"$cli" chart "$work/folder" AZK "$here/azk_bar.png" --all --style bar --size 800x500 --volume
"$cli" chart "$work/folder" LONG "$here/long_all_candle.png" --all --style candle --size 1920x1080
