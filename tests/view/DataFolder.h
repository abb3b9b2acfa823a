#pragma once
// Data folders for the view tests, written through the data library's
// writer into a temporary folder.
#include "metastock/SecurityReader.h"
#include "metastock/SecurityWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::test {

struct Bar {
    int32_t date;
    double open, high, low, close, volume;
};

// A temporary data folder.
class DataFolder {
public:
    QString path() const { return dir_.path(); }
    std::string stdPath() const { return dir_.path().toStdString(); }

    void add(const std::string& symbol, const std::string& name, const std::vector<Bar>& bars,
             int32_t periodicity = 1)
    {
        metastock::SecurityWriter w;
        w.OpenFolder(stdPath());
        w.CreateSecurity(symbol, name, periodicity);
        for (const Bar& b : bars)
            w.AddRecord(b.date, -1, b.open, b.high, b.low, b.close, b.volume, -1);
        w.CloseSecurity();
        w.CloseFolder();
    }

    // Copies every file of a folder in (a fixture, read in place otherwise).
    bool copyFrom(const QString& folder)
    {
        const QDir from(folder);
        const QStringList files = from.entryList(QDir::Files);
        for (const QString& f : files) {
            const QString to = dir_.filePath(f);
            if (!QFile::copy(from.filePath(f), to))
                return false;
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
        return !files.isEmpty();
    }

    std::vector<metastock::Record> records(const std::string& symbol) const
    {
        metastock::SecurityReader r;
        r.OpenFolder(stdPath());
        r.SelectSecurity(symbol);
        return r.ReadRecords();
    }

    // Every file's bytes, to show that nothing was written.
    QByteArray snapshot() const
    {
        QByteArray all;
        const QDir d(path());
        for (const QString& f : d.entryList(QDir::Files, QDir::Name)) {
            QFile file(d.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                all += f.toUtf8() + '\n' + file.readAll();
        }
        return all;
    }

private:
    QTemporaryDir dir_;
};

// The first five bars of one security: 2 to 6 January 2020.
inline std::vector<Bar> fiveBars()
{
    return {{20200102, 10, 11, 9, 10.5, 1000},
            {20200103, 10.5, 12, 10, 11.25, 2000},
            {20200106, 11.25, 12.5, 11, 12, 3000},
            {20200107, 12, 13, 11.5, 12.75, 4000},
            {20200108, 12.75, 13.5, 12.25, 13, 5000}};
}

} // namespace quillon::test
