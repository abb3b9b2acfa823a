#pragma once
// A folder for the NSE run's corporate-action tests: two securities,
// BONUSCO (a 1:1 bonus ex 2026-12-15) and SPLITCO (a split from Rs 10 to
// Rs 2 ex 2026-12-17), with weekday records from 2026-06-01 to 2026-12-10;
// the day files of the days after, priced as the exchange sends them, and
// PR archives holding a corporate-action list.
#include "download/tst_nse_support.h"

#include "common/Dates.h"
#include "common/ValuesFile.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QMap>
#include <QtTest>

#include <cmath>
#include <vector>

namespace quillon::test::nserun {

inline const QByteArray kBc = "SERIES,SYMBOL,SECURITY,RECORD_DT,BC_STRT_DT,BC_END_DT,EX_DT,ND_STRT_DT,ND_END_DT,PURPOSE\n";
inline const QByteArray kDayHeader = "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,OpnPric,HghPric,"
                              "LwPric,ClsPric,TtlTradgVol\n";

struct Security {
    const char* symbol;
    double close;   // about where it trades before its action
};
inline const Security kSecurities[] = {{"BONUSCO", 401.35}, {"SPLITCO", 1003.7}};

inline double closeOn(int i, double base)
{
    return base + std::sin(i * 0.7) * base * 0.01;   // never a jump
}

// Weekday records from 2026-06-01 up to 2026-12-10, values float32 does
// not hold exactly.
inline void writeFolder(const QString& folder)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    for (const Security& s : kSecurities) {
        w.CreateSecurity(s.symbol, std::string(s.symbol) + " LTD", 1);
        int i = 0;
        for (QDate d(2026, 6, 1); d <= QDate(2026, 12, 10); d = d.addDays(1), ++i)
            if (d.dayOfWeek() < 6) {
                const double c = closeOn(i, s.close);
                w.AddRecord(dateNumber(d), 0, c - 0.37, c + 1.13, c - 1.07, c, 10001.0 + i * 7, 0);
            }
    }
    w.CloseFolder();
    QVERIFY(ValuesFile::write(folder, QDate(2026, 12, 10)));
}

// A day file: each security at its price, divided by the factors whose
// ex-date the day has reached.
inline QByteArray dayFile(const QDate& day)
{
    QByteArray text = kDayHeader;
    const QByteArray iso = day.toString(Qt::ISODate).toLatin1();
    for (const Security& s : kSecurities) {
        double f = 1;
        if (QByteArray(s.symbol) == "BONUSCO" && day >= QDate(2026, 12, 15))
            f = 2;
        if (QByteArray(s.symbol) == "SPLITCO" && day >= QDate(2026, 12, 17))
            f = 5;
        const double c = s.close / f;
        text += iso + "," + iso + ",CM,NSE,STK,1," + "INE000000000,"
              + QByteArray(s.symbol) + ",EQ," + QByteArray::number(c - 0.5, 'f', 2) + ","
              + QByteArray::number(c + 1, 'f', 2) + "," + QByteArray::number(c - 1, 'f', 2) + ","
              + QByteArray::number(c, 'f', 2) + ",50000\n";
    }
    return text;
}

inline QByteArray archive(const QDate& day, const QByteArray& rows)
{
    return nsetest::zipOne(QStringLiteral("bc%1.csv").arg(day.toString(QStringLiteral("ddMMyyyy"))), kBc + rows);
}

inline std::vector<metastock::Record> records(const QString& folder, const char* symbol)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    r.SelectSecurity(symbol);
    return r.ReadRecords();
}

inline QMap<QString, QByteArray> dataFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList({"F*.DAT", "F*.MWD"}, QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, f.readAll());
    }
    return files;
}

} // namespace quillon::test::nserun
