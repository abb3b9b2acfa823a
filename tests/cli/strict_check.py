#!/usr/bin/env python3
"""Strict checker of a MetaStock data folder written by our own writer.

It knows the binary layout only from the format notes (MASTER, EMASTER,
XMASTER, F<n>.DAT / F<n>.MWD), shares no code with the C++ library, and
holds a folder we wrote to every rule those notes state for a writer,
not just to what a tolerant reader accepts.

    strict_check.py FOLDER                     check, print the faults, exit 1 if any
    strict_check.py FOLDER --allow-stale-dates the index dates may lag the data files
    strict_check.py FOLDER --after-kill        a writer was killed: EMASTER may differ from
                                               MASTER by the one security being created or
                                               deleted (paired by file number then), and a
                                               data file of a security being created or
                                               deleted may have its temporary name
                                               ~quillon-new-F<n>.DAT.tmp or
                                               ~quillon-gone-F<n>.DAT.tmp
    strict_check.py FOLDER --allow-trailing-data
                                               a data file may hold bytes past its counted
                                               records (an append a killed writer had not
                                               yet counted); readers trust the counts
    strict_check.py FOLDER --dump SYMBOL       print that security's records as CSV
    strict_check.py FOLDER --list              print the securities as decoded
    strict_check.py FOLDER --compare-dump SYMBOL CSVFILE
                                               compare a CSV dump (Date,Open,...) with
                                               the records decoded here, value by value

Standard library only.
"""

import calendar
import os
import struct
import sys

MASTER_LEN = 53
EMASTER_LEN = 192
XMASTER_LEN = 150
XMASTER_MAGIC = bytes([0x5D, 0xFE, 0x58, 0x4D])
FIELDS = 7
BITSET = 0x7F
DATA_RECORD_LEN = 4 * FIELDS
MAX_RECORDS = 65534
NO_RECORDS_DATE = 19000101


class Faults:
    def __init__(self):
        self.items = []

    def add(self, where, what):
        self.items.append("%s: %s" % (where, what))


# ---- numbers --------------------------------------------------------------

def u16(b, off):
    return struct.unpack_from("<H", b, off)[0]


def i32(b, off):
    return struct.unpack_from("<i", b, off)[0]


def ieee(b, off):
    return struct.unpack_from("<f", b, off)[0]


def mbf(raw):
    """Value of 4 MBF bytes, or None when a writer must not produce them."""
    u = struct.unpack("<I", raw)[0]
    exponent = u >> 24
    sign = (u >> 23) & 1
    mantissa = u & 0x7FFFFF
    if exponent == 0:
        # Zero is written as four zero bytes, nothing else.
        return 0.0 if u == 0 else None
    if exponent <= 2:
        return None
    bits = (sign << 31) | ((exponent - 2) << 23) | mantissa
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def shortest(x):
    """Shortest decimal text that reads back as the same float32."""
    if x == 0:
        return "0"
    for digits in range(1, 10):
        text = "%.*g" % (digits, x)
        if float32(float(text)) == x:
            break
    value = float(text)
    if value == int(value) and abs(value) < 1e15:
        return str(int(value))
    return repr(value)


def cyymmdd_to_date(value, where, faults):
    """CYYMMDD float -> yyyymmdd int, or None (with a fault) when not a date."""
    if value is None:
        return None
    if value != int(value):
        faults.add(where, "date %r is not a whole number" % value)
        return None
    n = int(value) + 19000000
    if not valid_date(n):
        faults.add(where, "%d is not a calendar date" % n)
        return None
    return n


def valid_date(n):
    y, m, d = n // 10000, n // 100 % 100, n % 100
    if y < 1000 or not 1 <= m <= 12 or d < 1:
        return False
    return d <= calendar.monthrange(y, m)[1]


def iso(n):
    return "" if not n else "%04d-%02d-%02d" % (n // 10000, n // 100 % 100, n % 100)


# ---- text fields ----------------------------------------------------------

def space_padded(raw, where, what, faults):
    text = raw.rstrip(b" ")
    if b"\0" in raw:
        faults.add(where, "%s is padded or cut with NUL, not spaces" % what)
    return text.decode("cp1252", errors="replace")


def nul_padded(raw, where, what, faults, cut_text=False):
    """cut_text: the field holds the start of a longer text, which may end in a space."""
    cut = raw.find(b"\0")
    text = raw if cut < 0 else raw[:cut]
    if cut >= 0 and any(raw[cut:]):
        faults.add(where, "%s holds bytes after its terminating NUL" % what)
    if text.endswith(b" ") and not cut_text:
        faults.add(where, "%s is padded with spaces, not NUL" % what)
    return text.decode("cp1252", errors="replace")


def zero(b, start, end, where, faults):
    if any(b[start:end]):
        faults.add(where, "bytes %d-%d are not zero" % (start, end - 1))


# ---- the folder -----------------------------------------------------------

class Security:
    def __init__(self):
        self.file_number = 0
        self.symbol = ""
        self.name = ""
        self.periodicity = ""
        self.first = None   # as the index files give them, yyyymmdd
        self.last = None
        self.records = []   # (date, open, high, low, close, volume, oi)

    @property
    def file_name(self):
        ext = "DAT" if self.file_number <= 255 else "MWD"
        return "F%d.%s" % (self.file_number, ext)


def find_file(folder, name, entries, faults):
    """Path of an index or data file; every name we write is upper case."""
    matches = [e for e in entries if e.upper() == name]
    if not matches:
        return None
    if name not in matches:
        faults.add(name, "the file is named %r, not in upper case" % matches[0])
    if len(matches) > 1:
        faults.add(name, "several files differ only in case: %s" % ", ".join(sorted(matches)))
    return os.path.join(folder, matches[0])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_master(b, faults):
    where = "MASTER"
    secs = []
    if len(b) < MASTER_LEN:
        faults.add(where, "shorter than its header (%d bytes)" % len(b))
        return secs, 0, b""
    count = u16(b, 0)
    highest = u16(b, 2)
    if count > 255:
        faults.add(where, "header says %d records, at most 255" % count)
    if len(b) != (count + 1) * MASTER_LEN:
        faults.add(where, "%d bytes, expected (%d + 1) x %d = %d"
                   % (len(b), count, MASTER_LEN, (count + 1) * MASTER_LEN))
    zero(b, 4, 49, where + " header", faults)
    serial = b[49:53]
    for i in range(min(count, len(b) // MASTER_LEN - 1)):
        r = b[(i + 1) * MASTER_LEN:(i + 2) * MASTER_LEN]
        w = "MASTER record %d" % (i + 1)
        s = Security()
        s.file_number = r[0]
        if not 1 <= r[0] <= 255:
            faults.add(w, "file number %d outside 1-255" % r[0])
        if r[1:3] != b"\x65\x00":
            faults.add(w, "file type %s, expected 65 00" % r[1:3].hex(" "))
        if r[4] != FIELDS:
            faults.add(w, "%d fields, new securities have %d" % (r[4], FIELDS))
        if r[3] != 4 * r[4]:
            faults.add(w, "record length byte %d, expected 4 x %d" % (r[3], r[4]))
        zero(r, 5, 7, w, faults)
        s.name = space_padded(r[7:23], w, "the name", faults)
        zero(r, 23, 25, w, faults)
        first = mbf(r[25:29])
        last = mbf(r[29:33])
        if first is None or last is None:
            faults.add(w, "first or last date is not a valid MBF value")
        s.first = 0 if first == 0 else cyymmdd_to_date(first, w + " first date", faults)
        s.last = 0 if last == 0 else cyymmdd_to_date(last, w + " last date", faults)
        s.periodicity = chr(r[33])
        if s.periodicity not in "DWM":
            faults.add(w, "periodicity %r, expected D, W or M" % s.periodicity)
        if u16(r, 34) != 0:
            faults.add(w, "intraday interval %d for an end-of-day security" % u16(r, 34))
        s.symbol = space_padded(r[36:50], w, "the symbol", faults)
        if not s.symbol:
            faults.add(w, "empty symbol")
        if r[50] != 0x20:
            faults.add(w, "byte 50 is %#x, expected a space" % r[50])
        if r[51] not in (0x20, 0x2A):
            faults.add(w, "byte 51 is %#x, expected a space or '*'" % r[51])
        if r[52] != 0:
            faults.add(w, "byte 52 is not zero")
        secs.append(s)
    numbers = [s.file_number for s in secs]
    expected_highest = max(numbers) if numbers else 0
    if highest != expected_highest:
        faults.add(where, "header's highest file number %d, the records use up to %d"
                   % (highest, expected_highest))
    return secs, count, serial


def check_emaster(b, master, master_count, master_highest, serial, faults, stale_ok, kill_ok=False):
    """kill_ok: a writer was killed between writing EMASTER and MASTER, so
    EMASTER may hold one security more or less than MASTER (one being created
    or deleted); its records are then paired with MASTER's by file number."""
    where = "EMASTER"
    if len(b) < EMASTER_LEN:
        faults.add(where, "shorter than its header (%d bytes)" % len(b))
        return
    count = u16(b, 0)
    records = [b[(i + 1) * EMASTER_LEN:(i + 2) * EMASTER_LEN] for i in range(count)]
    pairs = list(zip(master, records))
    if kill_ok and abs(count - master_count) == 1:
        by_number = {}
        for r in records:
            if len(r) == EMASTER_LEN:
                by_number.setdefault(r[2], r)
        pairs = [(s, by_number.get(s.file_number, b"")) for s in master]
        numbers = sorted(r[2] for r in records if len(r) == EMASTER_LEN)
        if u16(b, 2) != (numbers[-1] if numbers else 0):
            faults.add(where, "header's highest file number %d, its records use up to %d"
                       % (u16(b, 2), numbers[-1] if numbers else 0))
    else:
        if count != master_count:
            faults.add(where, "header says %d records, MASTER %d" % (count, master_count))
        if u16(b, 2) != master_highest:
            faults.add(where, "header's highest file number %d, MASTER's %d" % (u16(b, 2), master_highest))
        pairs = [(s, records[i] if i < len(records) else b"") for i, s in enumerate(master)]
    if len(b) != (count + 1) * EMASTER_LEN:
        faults.add(where, "%d bytes, expected (%d + 1) x %d = %d"
                   % (len(b), count, EMASTER_LEN, (count + 1) * EMASTER_LEN))
    zero(b, 4, 49, where + " header", faults)
    if b[49:53] != serial:
        faults.add(where, "serial %s differs from MASTER's %s" % (b[49:53].hex(), serial.hex()))
    for i, (s, r) in enumerate(pairs):
        w = "EMASTER record of %s (MASTER record %d)" % (s.file_name, i + 1)
        if len(r) < EMASTER_LEN:
            faults.add(w, "missing (EMASTER must parallel MASTER)")
            continue
        if r[0:2] not in (b"\x36\x36", b"\0\0"):
            faults.add(w, "bytes 0-1 are %s, expected 36 36 or 00 00" % r[0:2].hex(" "))
        if r[2] != s.file_number:
            faults.add(w, "file number %d, MASTER's record has %d" % (r[2], s.file_number))
        zero(r, 3, 6, w, faults)
        if r[6] != FIELDS:
            faults.add(w, "%d fields, expected %d" % (r[6], FIELDS))
        if r[7] != BITSET:
            faults.add(w, "field bitset %#x, expected %#x" % (r[7], BITSET))
        zero(r, 8, 9, w, faults)
        if r[9] not in (0x20, 0x2A):
            faults.add(w, "byte 9 is %#x, expected a space or '*'" % r[9])
        zero(r, 10, 11, w, faults)
        symbol = nul_padded(r[11:25], w, "the symbol", faults)
        zero(r, 25, 32, w, faults)
        if symbol != s.symbol:
            faults.add(w, "symbol %r, MASTER's is %r" % (symbol, s.symbol))
        short = nul_padded(r[32:48], w, "the short name", faults, cut_text=True)
        zero(r, 48, 60, w, faults)
        if chr(r[60]) != s.periodicity:
            faults.add(w, "periodicity %r, MASTER's is %r" % (chr(r[60]), s.periodicity))
        zero(r, 61, 62, w, faults)
        if u16(r, 62) != 0:
            faults.add(w, "intraday interval %d for an end-of-day security" % u16(r, 62))
        first = ieee(r, 64)
        last = ieee(r, 72)
        first = 0 if first == 0 else cyymmdd_to_date(first, w + " first date", faults)
        last = 0 if last == 0 else cyymmdd_to_date(last, w + " last date", faults)
        if ieee(r, 68) != 0 or ieee(r, 76) != 0:
            faults.add(w, "first or last time is not 0 for an end-of-day security")
        zero(r, 88, 126, w, faults)
        first_int = i32(r, 126)
        zero(r, 130, 131, w, faults)
        split = i32(r, 131)
        if split != 0 and not valid_date(split):
            faults.add(w, "split date %d is not a date" % split)
        longname = nul_padded(r[139:184], w, "the long name", faults)
        zero(r, 184, 192, w, faults)

        if not stale_ok:
            if first != s.first or last != s.last:
                faults.add(w, "dates %s..%s, MASTER's %s..%s"
                           % (iso(first), iso(last), iso(s.first), iso(s.last)))
            if first_int != (s.first or 0):
                faults.add(w, "first date %d at offset 126, expected %s" % (first_int, s.first))
        # MASTER holds the first 16 characters of the name, EMASTER the same
        # as its short name and the whole name when it is longer.
        if short != s.name.rstrip(" ") and short.rstrip(" ") != s.name:
            faults.add(w, "short name %r, MASTER's name %r" % (short, s.name))
        if longname:
            if not longname.startswith(short):
                faults.add(w, "long name %r does not start with the short name %r" % (longname, short))
            s.name = longname
        elif len(short) == 16:
            # A 16-character short name may be the whole name or its start.
            s.name = short
        else:
            s.name = short


def check_xmaster(b, serial, faults):
    where = "XMASTER"
    secs = []
    if len(b) < XMASTER_LEN:
        faults.add(where, "shorter than its header (%d bytes)" % len(b))
        return secs
    if b[0:4] != XMASTER_MAGIC:
        faults.add(where, "magic %s, expected 5d fe 58 4d" % b[0:4].hex(" "))
    if b[6:10] != serial:
        faults.add(where, "serial %s differs from MASTER's %s" % (b[6:10].hex(), serial.hex()))
    count = u16(b, 10)
    zero(b, 12, 14, where + " header", faults)
    if u16(b, 14) != count:
        faults.add(where, "header's second count %d differs from %d" % (u16(b, 14), count))
    zero(b, 16, 18, where + " header", faults)
    next_number = u16(b, 18)
    zero(b, 20, 22, where + " header", faults)
    if len(b) != (count + 1) * XMASTER_LEN:
        faults.add(where, "%d bytes, expected (%d + 1) x %d = %d"
                   % (len(b), count, XMASTER_LEN, (count + 1) * XMASTER_LEN))
    for i in range(min(count, len(b) // XMASTER_LEN - 1)):
        r = b[(i + 1) * XMASTER_LEN:(i + 2) * XMASTER_LEN]
        w = "XMASTER record %d" % (i + 1)
        s = Security()
        if r[0] != 1:
            faults.add(w, "byte 0 is %#x, expected 0x01" % r[0])
        s.symbol = nul_padded(r[1:15], w, "the symbol", faults)
        if r[15] != 0:
            faults.add(w, "symbol not terminated (byte 15 not zero)")
        if not s.symbol:
            faults.add(w, "empty symbol")
        s.name = nul_padded(r[16:61], w, "the name", faults)
        if r[61] != 0:
            faults.add(w, "name not terminated (byte 61 not zero)")
        s.periodicity = chr(r[62])
        if s.periodicity not in "DWM":
            faults.add(w, "periodicity %r, expected D, W or M" % s.periodicity)
        if u16(r, 63) != 0:
            faults.add(w, "intraday interval %d for an end-of-day security" % u16(r, 63))
        s.file_number = u16(r, 65)
        if s.file_number < 256:
            faults.add(w, "file number %d below 256" % s.file_number)
        zero(r, 67, 70, w, faults)
        if r[70] != BITSET:
            faults.add(w, "field bitset %#x, expected %#x" % (r[70], BITSET))
        zero(r, 71, 80, w, faults)
        zero(r, 88, 104, w, faults)
        s.first = i32(r, 108)
        s.last = i32(r, 116)
        for label, value in (("first", s.first), ("last", s.last)):
            if value != 0 and not valid_date(value):
                faults.add(w, "%s date %d is not a date" % (label, value))
        if i32(r, 104) != s.first:
            faults.add(w, "date at offset 104 is %d, expected the first date %d" % (i32(r, 104), s.first))
        if i32(r, 112) != 0:
            faults.add(w, "first time is not 0")
        zero(r, 120, 150, w, faults)
        secs.append(s)
    # The next number is at least the highest .MWD + 1. Our writer never
    # lowers it, so the number of a deleted security is not handed to a new
    # one (other programs keep side files such as F<n>.DOP by number).
    numbers = [s.file_number for s in secs]
    expected = max(numbers) + 1 if numbers else 256
    if next_number < expected and not (not numbers and next_number == 0):
        faults.add(where, "next file number %d, expected at least %d (highest .MWD + 1)"
                   % (next_number, expected))
    return secs


def check_data(path, s, faults, stale_ok, trailing_ok=False):
    w = s.file_name
    b = read(path)
    if len(b) < DATA_RECORD_LEN:
        faults.add(w, "shorter than its header (%d bytes)" % len(b))
        return
    last_record = u16(b, 2)
    count = last_record - 1
    if u16(b, 0) != 0:
        faults.add(w, "header bytes 0-1 are not zero")
    zero(b, 4, DATA_RECORD_LEN, w + " header", faults)
    if last_record < 1:
        faults.add(w, "header's last record number is 0, expected count + 1")
        count = 0
    if count > MAX_RECORDS:
        faults.add(w, "%d records, at most %d" % (count, MAX_RECORDS))
    expected = (count + 1) * DATA_RECORD_LEN
    if len(b) < expected or (len(b) > expected and not trailing_ok):
        faults.add(w, "%d bytes, expected (%d + 1) x %d = %d"
                   % (len(b), count, DATA_RECORD_LEN, expected))
    previous = None
    for i in range(min(count, len(b) // DATA_RECORD_LEN - 1)):
        off = (i + 1) * DATA_RECORD_LEN
        values = [mbf(b[off + 4 * k:off + 4 * k + 4]) for k in range(FIELDS)]
        rw = "%s record %d" % (w, i + 1)
        if any(v is None for v in values):
            faults.add(rw, "holds a field that is not a valid MBF value: %s"
                       % b[off:off + DATA_RECORD_LEN].hex(" "))
            continue
        date = cyymmdd_to_date(values[0], rw, faults)
        if date is None:
            continue
        if previous is not None and date <= previous:
            faults.add(rw, "date %s does not follow %s (dates ascend, one record per date)"
                       % (iso(date), iso(previous)))
        previous = date
        s.records.append((date,) + tuple(values[1:]))
    if not stale_ok:
        # A security without records gives 1900-01-01 as both dates: strict
        # readers refuse 0 there.
        first = s.records[0][0] if s.records else NO_RECORDS_DATE
        last = s.records[-1][0] if s.records else NO_RECORDS_DATE
        if (s.first, s.last) != (first, last):
            faults.add(w, "the index gives dates %s..%s, the records run %s..%s"
                       % (iso(s.first) or "0", iso(s.last) or "0", iso(first) or "0", iso(last) or "0"))


def check_folder(folder, stale_ok=False, kill_ok=False, trailing_ok=False):
    """Returns (securities, faults)."""
    faults = Faults()
    entries = os.listdir(folder)
    master_path = find_file(folder, "MASTER", entries, faults)
    if master_path is None:
        faults.add("MASTER", "missing")
        return [], faults.items
    mb = read(master_path)
    master, master_count, serial = check_master(mb, faults)
    master_highest = u16(mb, 2) if len(mb) >= 4 else 0

    emaster_path = find_file(folder, "EMASTER", entries, faults)
    if emaster_path is None:
        faults.add("EMASTER", "missing")
    else:
        check_emaster(read(emaster_path), master, master_count, master_highest, serial, faults, stale_ok,
                      kill_ok)

    xmaster_path = find_file(folder, "XMASTER", entries, faults)
    extra = []
    if xmaster_path is not None:
        extra = check_xmaster(read(xmaster_path), serial, faults)
    # MASTER fills to 255 before XMASTER is used; a security deleted later
    # leaves a free MASTER place while XMASTER stays in use, and the next new
    # security takes that place. So: XMASTER in use means MASTER was full
    # once, which the file numbers cannot show; nothing to check here.

    secs = master + extra
    seen_numbers = {}
    seen_symbols = {}
    for s in secs:
        if s.file_number in seen_numbers:
            faults.add(s.file_name, "file number used by %r and %r" % (seen_numbers[s.file_number], s.symbol))
        seen_numbers[s.file_number] = s.symbol
        if s.symbol in seen_symbols:
            faults.add(s.symbol, "symbol listed twice")
        seen_symbols[s.symbol] = True
        path = find_file(folder, s.file_name, entries, faults)
        if path is None and kill_ok:
            # A create killed after the index named its data file, before
            # the file got its name: readers take it under the temporary
            # name until the next writer renames it.
            for temp in ("~quillon-new-%s.tmp" % s.file_name, "~quillon-gone-%s.tmp" % s.file_name):
                if temp in entries:
                    path = os.path.join(folder, temp)
        if path is None:
            faults.add(s.file_name, "missing (security %r)" % s.symbol)
            continue
        check_data(path, s, faults, stale_ok, trailing_ok)
    return secs, faults.items


# ---- commands -------------------------------------------------------------

def dump_lines(s):
    yield "Date,Open,High,Low,Close,Volume,OpenInterest"
    for r in s.records:
        yield ",".join([iso(r[0])] + [shortest(v) for v in r[1:]])


def find_security(secs, symbol):
    for s in secs:
        if s.symbol == symbol:
            return s
    raise SystemExit("no security %r in the folder" % symbol)


def compare_dump(s, csv_path):
    """Faults between a CSV dump and the decoded records."""
    problems = []
    with open(csv_path, encoding="utf-8") as f:
        lines = [line.rstrip("\r\n") for line in f if line.strip()]
    if not lines or lines[0] != "Date,Open,High,Low,Close,Volume,OpenInterest":
        problems.append("%s: unexpected header %r" % (csv_path, lines[0] if lines else ""))
        return problems
    rows = lines[1:]
    if len(rows) != len(s.records):
        problems.append("%s: %d rows, the data file holds %d records" % (csv_path, len(rows), len(s.records)))
    for n, (row, rec) in enumerate(zip(rows, s.records), start=2):
        fields = row.split(",")
        if len(fields) != 7 or fields[0] != iso(rec[0]):
            problems.append("%s:%d: %r, decoded %s" % (csv_path, n, row, iso(rec[0])))
            continue
        for text, value in zip(fields[1:], rec[1:]):
            # Any decimal of the stored float32 will do, in plain notation.
            if "e" in text.lower() or float32(float(text)) != value:
                problems.append("%s:%d: %r, decoded %s" % (csv_path, n, row, ",".join(shortest(v) for v in rec[1:])))
                break
    return problems


def main(argv):
    args = list(argv[1:])
    if not args or args[0] in ("-h", "--help"):
        print(__doc__)
        return 2
    folder = args.pop(0)
    stale_ok = "--allow-stale-dates" in args
    if stale_ok:
        args.remove("--allow-stale-dates")
    kill_ok = "--after-kill" in args
    if kill_ok:
        args.remove("--after-kill")
    trailing_ok = "--allow-trailing-data" in args
    if trailing_ok:
        args.remove("--allow-trailing-data")
    secs, faults = check_folder(folder, stale_ok, kill_ok, trailing_ok)
    if args and args[0] == "--dump":
        for line in dump_lines(find_security(secs, args[1])):
            print(line)
        return 0
    if args and args[0] == "--list":
        for s in secs:
            print("\t".join([s.symbol, s.name, s.file_name, s.periodicity,
                             iso(s.records[0][0]) if s.records else "",
                             iso(s.records[-1][0]) if s.records else "", str(len(s.records))]))
        return 0
    if args and args[0] == "--compare-dump":
        faults = faults + compare_dump(find_security(secs, args[1]), args[2])
    elif args:
        print("unknown arguments: %s" % " ".join(args), file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print("%s: %d faults" % (folder, len(faults)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
