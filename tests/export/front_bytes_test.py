#!/usr/bin/env python3
"""quillon-cli runs the export itself and writes what the whole table's
export writes, byte for byte.

    front_bytes_test.py QUILLON_CLI QUILLON_CLI_COMMANDS FIXTURES_DIR

The front program is copied alone into a temporary folder, so a command
line it handed on would fail there: every run below is the front's own.
Each case runs `export` in both programs (merged, per security, chosen
symbols with a repeat and a missing one, symbols that make one file name or
need quotes, a destination that is not there) and compares the files, the
output, the messages and the exit status. The folders: the MetaStock
fixtures (skipped one by one when absent) and one built with
`quillon-cli import`.
"""

import os
import shutil
import subprocess
import sys
import tempfile

ENV = dict(os.environ, LANG="C.UTF-8")
for name in ("LC_ALL", "LC_TIME", "LC_NUMERIC"):
    ENV.pop(name, None)


def run(program, *args):
    done = subprocess.run([program] + list(args), capture_output=True, env=ENV)
    return done.returncode, done.stdout, done.stderr


def files_of(folder):
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def build_folder(cli, folder, work):
    """Symbols that collide as file names, need quotes or are dots; prices
    of every size."""
    os.makedirs(folder)
    rows = {
        "A/B": ["2001-02-03,1.5,2.25,1.125,2,100", "2024-12-31,0.0001,0.001,0.0001,0.0005,6000000000"],
        "A_B": ["1999-07-04,123456.78,123457,123400.5,123456.7,1"],
        "X,Y": ["2010-01-01,79.97,80.15,79.5,80.05,12345678"],
        "..": ["2020-02-29,3.14159,3.1416,3.1415,3.14159,0"],
        "Q\"T": ["1985-11-20,0,10,9.5,9.75,250"],
    }
    for symbol, lines in rows.items():
        path = os.path.join(work, "q.csv")
        with open(path, "w") as f:
            f.write("Date,Open,High,Low,Close,Volume\n" + "\n".join(lines) + "\n")
        code, _, err = run(cli, "import", folder, symbol, path)
        if code != 0:
            raise SystemExit("import %s failed: %s" % (symbol, err.decode()))
    return list(rows)


def compare(front, whole, work, folder, label, extra, failures):
    results = []
    for k, program in enumerate((front, whole)):
        dest = os.path.join(work, "%s-%d" % (label, k))
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest)
        code, out, err = run(program, "export", folder, dest, *extra)
        results.append((code, out, err, files_of(dest)))
    a, b = results
    for what, i in (("exit status", 0), ("output", 1), ("messages", 2), ("files", 3)):
        if a[i] != b[i]:
            shown = sorted(a[i]) if i == 3 else a[i]
            other = sorted(b[i]) if i == 3 else b[i]
            failures.append("%s %s: the %s differ: front %r, whole table %r" % (label, extra, what, shown, other))
    if a[0] == 0 and not a[3]:
        failures.append("%s %s: nothing was written" % (label, extra))


def main():
    cli, whole, fixtures = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        alone = os.path.join(work, "front")
        os.makedirs(alone)
        front = os.path.join(alone, "quillon-cli")
        shutil.copy(cli, front)
        folders = []
        for name in ("equis_small", "inconsistent_index", "intraday_master_only"):
            path = os.path.join(fixtures, "metastock", name)
            if os.path.isdir(path):
                folders.append((name, path, []))
            else:
                print("the fixture metastock/%s is not there: its cases are skipped" % name)
        built = os.path.join(work, "built")
        symbols = build_folder(cli, built, work)
        folders.append(("built", built, symbols))
        for label, folder, symbols in folders:
            compare(front, whole, work, folder, label, [], failures)
            compare(front, whole, work, folder, label, ["--merge"], failures)
            if symbols:
                chosen = [symbols[2], symbols[0], symbols[2], symbols[1]]
                compare(front, whole, work, folder, label, ["--"] + chosen, failures)
                compare(front, whole, work, folder, label, ["--merge", "--"] + chosen, failures)
                compare(front, whole, work, folder, label, [symbols[0], "NOSUCH"], failures)
        # Messages the front writes itself.
        code, out, err = run(front, "export", built, os.path.join(work, "nowhere"))
        code2, out2, err2 = run(whole, "export", built, os.path.join(work, "nowhere"))
        if (code, out, err) != (code2, out2, err2) or code != 1:
            failures.append("a missing destination: front %r, whole table %r" % ((code, err), (code2, err2)))
        compare(front, whole, work, os.path.join(work, "no-folder"), "missing folder", ["A"], failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
