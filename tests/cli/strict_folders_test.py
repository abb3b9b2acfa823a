#!/usr/bin/env python3
"""Folders built with `quillon-cli import` pass the strict checker.

    strict_folders_test.py QUILLON_CLI

Builds folders of 1, 255, 256 and 300 securities (MASTER alone, MASTER
full, the first XMASTER security, XMASTER in use) in a temporary folder,
one quillon-cli import per security, re-imports into some of them to
replace records, and runs strict_check on each folder. The records of a
few securities are also compared with `quillon-cli dump`.
"""

import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import strict_check  # noqa: E402


def run(cli, *args):
    done = subprocess.run([cli] + list(args), capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("quillon-cli %s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr))
    return done.stdout


def quotes(index, version):
    """A small, varied quote file (a file without records is refused)."""
    count = 1 + (index * 7) % 11      # 1..11 records
    lines = ["Date,Open,High,Low,Close,Volume"]
    for k in range(count):
        day = 1 + (index + 3 * k) % 28
        month = 1 + k % 12
        date = "%04d-%02d-%02d" % (2000 + index % 20, month, day)
        base = 1 + index * 0.25 + k + version * 0.5
        lines.append("%s,%s,%s,%s,%s,%d" % (date, base, base + 1, base - 0.75 if base > 1 else 0,
                                            base + 0.125, (index * 1000 + k) * (version + 1)))
    # Dates repeat across months only by chance; keep each at most once.
    seen, unique = set(), [lines[0]]
    for line in lines[1:]:
        if line[:10] not in seen:
            seen.add(line[:10])
            unique.append(line)
    return "\n".join(unique) + "\n"


def symbol(i):
    return "T%d.X" % i if i % 5 else "LONGSYMBOL%04d" % i   # up to 14 characters


def name(i):
    return ("Security with a long name number %d" % i) if i % 2 else ("Sec %d" % i)


def build(cli, folder, count, work):
    os.makedirs(folder)
    for i in range(count):
        path = os.path.join(work, "q.csv")
        with open(path, "w") as f:
            f.write(quotes(i, 0))
        run(cli, "import", folder, symbol(i), path, "--name", name(i))
    # Replace and add records in a few securities, the last one included.
    for i in sorted({0, count // 2, count - 1}):
        path = os.path.join(work, "q.csv")
        with open(path, "w") as f:
            f.write(quotes(i, 1))
        run(cli, "import", folder, symbol(i), path)


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for count in (1, 255, 256, 300):
            folder = os.path.join(work, "folder%d" % count)
            build(cli, folder, count, work)
            secs, faults = strict_check.check_folder(folder)
            failures += ["%d securities: %s" % (count, f) for f in faults]
            if len(secs) != count:
                failures.append("%d securities: the checker found %d" % (count, len(secs)))
            xmaster = os.path.exists(os.path.join(folder, "XMASTER"))
            if xmaster != (count > 255):
                failures.append("%d securities: XMASTER %s" % (count, "present" if xmaster else "missing"))
            listed = run(cli, "list", folder).splitlines()
            if len(listed) != count:
                failures.append("%d securities: quillon-cli list gives %d lines" % (count, len(listed)))
            for i in sorted({0, 254, 255, count // 2, count - 1}):
                if i >= count:
                    continue
                dump_path = os.path.join(work, "dump.csv")
                with open(dump_path, "w") as f:
                    f.write(run(cli, "dump", folder, symbol(i)))
                sec = strict_check.find_security(secs, symbol(i))
                failures += ["%d securities, %s: %s" % (count, symbol(i), p)
                             for p in strict_check.compare_dump(sec, dump_path)]
                if sec.name != name(i):
                    failures.append("%d securities, %s: name %r, expected %r" % (count, symbol(i), sec.name, name(i)))
            print("%d securities: %d faults so far" % (count, len(failures)))
    for f in failures[:200]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
