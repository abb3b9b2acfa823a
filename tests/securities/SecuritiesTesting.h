#pragma once
// What the security-management tests share: folders of securities made
// through the data library, a look at what a fresh reader sees, the strict
// checker's verdict, and answering a modal dialog the way a user would.
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillon::test {

// A daily security with a record (close = day of month) on each date.
inline void addSecurity(const QString& folder, const QString& symbol, const QString& name,
                        const QList<int32_t>& dates)
{
    metastock::SecurityWriter writer;
    writer.OpenFolder(folder.toStdString());
    writer.CreateSecurity(symbol.toStdString(), name.toStdString(), 1);
    for (int32_t d : dates)
        writer.AddRecord(d, 0, 1.5, 2.5, 1.0, double(d % 100), 1000.0, 0.0);
    writer.CloseSecurity();
    writer.CloseFolder();
}

struct Seen {
    QString symbol;
    QString name;
    QList<int32_t> dates;
};

// The folder's securities as a new reader sees them, in listing order.
inline QList<Seen> securitiesIn(const QString& folder)
{
    QList<Seen> seen;
    metastock::SecurityReader reader;
    reader.OpenFolder(folder.toStdString());
    for (const metastock::SecuritySummary& s : reader.ListSecurities()) {
        Seen one{QString::fromStdString(s.symbol), QString::fromStdString(s.name), {}};
        metastock::SecurityReader records;
        records.OpenFolder(folder.toStdString());
        records.SelectSecurity(s.symbol);
        for (const metastock::Record& r : records.ReadRecords())
            one.dates << r.date;
        seen << one;
    }
    return seen;
}

inline QStringList symbolsIn(const QString& folder)
{
    QStringList symbols;
    for (const Seen& s : securitiesIn(folder))
        symbols << s.symbol;
    return symbols;
}

inline QList<int32_t> datesOf(const QString& folder, const QString& symbol)
{
    for (const Seen& s : securitiesIn(folder))
        if (s.symbol == symbol)
            return s.dates;
    return {};
}

// Every file of the folder with its bytes: "changes nothing" is checked by
// comparing two of these.
inline QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> bytes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            bytes.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return bytes;
}

// The texts of a list's items, top to bottom.
inline QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The strict checker's verdict on a folder: empty when it passes, else its
// faults; nothing when python3 is not there.
inline std::optional<QString> strictCheck(const QString& folder)
{
    const QString python = QStringLiteral(PYTHON3);
    if (python.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(python, {QStringLiteral(STRICT_CHECK), folder});
    if (!p.waitForFinished(60000))
        return QStringLiteral("the strict checker did not finish");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).left(4000);
}

#define QUILLON_STRICT_CHECK(folder)                                                         \
    do {                                                                                     \
        const auto verdict = quillon::test::strictCheck(folder);                             \
        if (verdict)                                                                         \
            QVERIFY2(verdict->isEmpty(), qPrintable(*verdict));                              \
        else                                                                                 \
            qWarning("python3 not found: the strict folder check is skipped");               \
    } while (false)

// Runs act on the modal dialog of type T once it is up (as the user would
// act on it), from inside its event loop. answered tells whether it came.
template <typename T>
class WhenModal {
public:
    explicit WhenModal(std::function<void(T*)> act) : act_(std::move(act))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer_.stop();
                answered = true;
                act_(dialog);
            }
        });
        timer_.start();
    }
    bool answered = false;

private:
    std::function<void(T*)> act_;
    QTimer timer_;
};

} // namespace quillon::test
