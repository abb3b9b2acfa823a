#pragma once
// Helpers shared by the reader and writer suites: reading a whole folder
// through the reader, and small file utilities.
#include "metastock/Error.h"
#include "metastock/SecurityReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace mstest {

struct Rec {
    int date = 0, time = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0, oi = 0;
};

struct Sec {
    std::string symbol, name, file;
    int first = 0, last = 0, count = 0, periodicity = 0;
    std::vector<Rec> recs;
};

inline std::vector<Rec> readRecords(metastock::SecurityReader& r)
{
    std::vector<Rec> out;
    for (const metastock::Record& x : r.ReadRecords())
        out.push_back({x.date, x.time, x.open, x.high, x.low, x.close, x.volume, x.openInterest});
    return out;
}

// The remaining records through the cursor, one by one, as Record values.
inline std::vector<metastock::Record> cursorRecords(metastock::SecurityReader& r)
{
    std::vector<metastock::Record> out;
    while (r.RecordsLeft() >= 1) {
        r.MoveNextRecord();
        out.push_back({r.GetDate(), r.GetTime(), r.GetOpen(), r.GetHigh(), r.GetLow(), r.GetClose(),
                       r.GetVolume(), r.GetOpenInterest(), r.GetFields()});
    }
    return out;
}

// The listing, then each security selected by symbol and read whole.
inline std::vector<Sec> readFolder(const std::string& folder, bool withRecords = true)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder);
    std::vector<Sec> out;
    while (r.SecuritiesLeft() >= 1) {
        r.MoveNextSecurity();
        out.push_back({r.GetSymbol(), r.GetSecurityName(), r.GetFileName(), r.GetFirstDate(),
                       r.GetLastDate(), r.GetRecordCount(), r.GetPeriodicity(), {}});
    }
    if (withRecords) {
        for (Sec& s : out) {
            r.SelectSecurity(s.symbol);
            s.recs = readRecords(r);
            r.CloseSecurity();
        }
    }
    r.CloseFolder();
    return out;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline uint16_t u16(const QByteArray& b, int at)
{
    return static_cast<uint16_t>(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

inline int32_t i32(const QByteArray& b, int at)
{
    return static_cast<int32_t>(uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) |
                                (uint32_t(uint8_t(b[at + 2])) << 16) | (uint32_t(uint8_t(b[at + 3])) << 24));
}

// Every file of a folder with its bytes, to show that nothing was written.
inline std::vector<std::pair<QString, QByteArray>> snapshot(const QString& folder)
{
    std::vector<std::pair<QString, QByteArray>> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        out.emplace_back(name, fileBytes(dir.filePath(name)));
    return out;
}

} // namespace mstest
