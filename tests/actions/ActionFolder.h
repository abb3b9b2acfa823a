#pragma once
// A data folder written for the adjustment tests: one daily security of
// `count` records, one a day with values that float32 does not
// hold exactly (so dividing and multiplying back would not restore them),
// from `start` on, and a close that halves on `halveOn` (an unadjusted 1:1 bonus) when given.
#include "common/Dates.h"

#include <metastock/SecurityWriter.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>

namespace quillon::test {

inline int32_t dayOf(int index, const QDate& start = QDate(2020, 1, 1))
{
    return dateNumber(start.addDays(index));
}

inline void writeActionFolder(const QString& folder, const std::string& symbol, int count, int32_t halveOn = 0,
                              const QDate& start = QDate(2020, 1, 1))
{
    QDir().mkpath(folder);
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity(symbol, symbol + " LTD", 1);
    for (int i = 0; i < count; ++i) {
        const int32_t date = dayOf(i, start);
        double c = 100.37 + (i % 37) * 0.73;
        if (halveOn && date >= halveOn)
            c /= 2;
        w.AddRecord(date, 0, c - 0.41, c + 1.13, c - 1.07, c, 12345.0 + i * 7, 300 + i);
    }
    w.CloseFolder();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace quillon::test
