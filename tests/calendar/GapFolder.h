#pragma once
// The folder the gap tests read, written through the data library: March
// 2023 on the NSE calendar (holidays the 7th, Holi, and the 30th, Ram
// Navami), values.dat on the 31st.
//   INFY        every session, and a record of Saturday the 25th
//   TATAMOTORS  suspended the 6th, 8th and 9th
//   NEWCO       listed on the 20th
//   OLDCO       nothing after the 24th
//   WEEKLY      a weekly security (passed over)
// No security holds the 22nd: the folder gap.
#include "common/Dates.h"
#include "common/ValuesFile.h"

#include <metastock/SecurityWriter.h>

#include <QDate>
#include <QString>

#include <set>

namespace gapfolder {

inline int32_t Number(const QDate& d)
{
    return quillon::dateNumber(d);
}

inline void Add(metastock::SecurityWriter& w, const QDate& d)
{
    w.AddRecord(Number(d), 0, 10, 11, 9, 10.5, 1000, 0);
}

// Writes the folder; false (with the reason in error) when it cannot.
inline bool Write(const QString& folder, QString* error)
{
    const QDate first(2023, 3, 1), last(2023, 3, 31);
    const std::set<int> holidays{7, 30};
    try {
        metastock::SecurityWriter w;
        w.OpenFolder(folder.toStdString());
        struct Planned {
            const char* symbol;
            int from, to;
            std::set<int> without;
        };
        const Planned planned[] = {{"INFY", 1, 31, {}},
                              {"TATAMOTORS", 1, 31, {6, 8, 9}},
                              {"NEWCO", 20, 31, {}},
                              {"OLDCO", 1, 24, {}}};
        for (const Planned& s : planned) {
            w.CreateSecurity(s.symbol, s.symbol, 1);
            for (QDate d = first; d <= last; d = d.addDays(1)) {
                const int day = d.day();
                if (d.dayOfWeek() >= 6 || holidays.count(day) || day == 22 || day < s.from || day > s.to ||
                    s.without.count(day))
                    continue;
                Add(w, d);
            }
            if (QString::fromLatin1(s.symbol) == QLatin1String("INFY"))
                Add(w, QDate(2023, 3, 25));
            w.CloseSecurity();
        }
        w.CreateSecurity("WEEKLY", "WEEKLY", 2);
        Add(w, QDate(2023, 3, 3));
        Add(w, QDate(2023, 3, 10));
        w.CloseSecurity();
        w.CloseFolder();
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    const quillon::Outcome<void> written = quillon::ValuesFile::write(folder, last);
    if (!written)
        *error = written.error();
    return written.has_value();
}

} // namespace gapfolder
