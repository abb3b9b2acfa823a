#pragma once
// The record lines of the CSV export, one per record, each ended by CR LF:
// the date, then open, high, low, close and volume.
//
// Dates in the order and with the separator of the regional short date, as
// DateText writes them but always with four-digit years ("M/d/yy" gives
// 1/2/1925: a two-digit year would read back in another century); "N/A" for
// 0. Numbers as the regional general number format writes them: up to 15
// significant digits, no digit grouping, no trailing zeros, the regional
// decimal separator. A field that
// holds the separator, a double quote, a line break or a leading or
// trailing blank (a comma decimal separator, a symbol or date with a comma)
// is quoted as CSV quotes, with inner quotes doubled; every other field is
// written as it is.
#include "common/Regional.h"

#include <QByteArray>
#include <QString>

namespace metastock {
struct Record;
}

namespace quillon::exporter {

// The date pattern with every year field ("y", "yy") made "yyyy"; quoted
// text stays as it is.
QString FourDigitYears(const QString& pattern);

// Writes record lines (each ended by CR LF) under one set of regional
// settings.
class CsvRecordFormat {
public:
    explicit CsvRecordFormat(const RegionalSettings& regional = Regional::current());
    ~CsvRecordFormat();
    CsvRecordFormat(const CsvRecordFormat&) = delete;
    CsvRecordFormat& operator=(const CsvRecordFormat&) = delete;

    // The field as the file holds it: Windows-1252, quoted when needed.
    static QByteArray field(const QString& text);
    // A number in the regional general format, before quoting.
    QByteArray numberText(double value) const;

    // Appends one record line; prefix (the merged file's symbol field and
    // its comma, or nothing) goes first.
    void appendRecord(QByteArray& out, const QByteArray& prefix, const metastock::Record& r);
    // The same at out, which has at least lineRoom(prefix size) bytes
    // free; returns the end of the line.
    char* writeRecord(char* out, const QByteArray& prefix, const metastock::Record& r);
    static qsizetype lineRoom(qsizetype prefixSize);

private:
    // The five numbers of the line and its end, after the date.
    char* writeNumbers(char* out, const metastock::Record& r);

    struct Impl;
    Impl* d;
};

} // namespace quillon::exporter
