#!/usr/bin/env python3
"""Price histories shaped like real ones, as CSV (Date,Open,High,Low,Close,Volume),
for the chart pictures in docs/charts: a random walk (fixed seed) scaled so its
lows and highs span the given range, on trading days (Monday to Friday), or
on every day with --every-day.

  make_data.py NAME LOW HIGH RECORDS START(YYYY-MM-DD) OUT.csv [--every-day]
"""
import datetime
import math
import random
import sys


def main():
    name, low, high, records, start, out = sys.argv[1:7]
    every_day = "--every-day" in sys.argv[7:]
    low, high, records = float(low), float(high), int(records)
    rng = random.Random(name)
    walk, v = [], 0.0
    for _ in range(records):
        v += rng.gauss(0, 1)
        walk.append(v)
    # Map the walk's extremes to log(low) .. log(high): prices stay above 0.
    lo, hi = min(walk), max(walk)
    span = (hi - lo) or 1.0
    closes = [math.exp(math.log(low) + (w - lo) / span * (math.log(high) - math.log(low))) for w in walk]
    day = datetime.date.fromisoformat(start)
    rows = []
    prev = closes[0]
    for c in closes:
        while not every_day and day.weekday() >= 5:
            day += datetime.timedelta(days=1)
        o = prev * (1 + rng.uniform(-0.004, 0.004))
        h = max(o, c) * (1 + rng.uniform(0, 0.01))
        l = min(o, c) * (1 - rng.uniform(0, 0.01))
        h, l = min(h, high), max(l, low)
        vol = int(rng.lognormvariate(13, 0.6))
        rows.append(f"{day.isoformat()},{o:.4f},{h:.4f},{l:.4f},{c:.4f},{vol}")
        prev = c
        day += datetime.timedelta(days=1)
    with open(out, "w") as f:
        f.write("Date,Open,High,Low,Close,Volume\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
