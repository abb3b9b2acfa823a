#pragma once
// The strict checker of data folders (tests/cli/strict_check.py) for the
// suites that define QUILLON_STRICT_CHECK as its path.
#include "MetastockTestSupport.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace mstest {

// Empty when the strict checker passes the folder (or python3 is absent).
inline QString strictCheck(const QString& folder, bool staleDates)
{
    static const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral(QUILLON_STRICT_CHECK), folder};
    if (staleDates)
        args << QStringLiteral("--allow-stale-dates");
    p.start(python, args);
    if (!p.waitForFinished(60000))
        return QStringLiteral("strict_check.py did not finish");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QString::fromLocal8Bit(p.readAll()).left(3000);
}

// The strict checker is slow to start; a folder already judged, byte for
// byte, is not judged again.
inline QString strictCheckOnce(const QString& folder, bool staleDates, QSet<QByteArray>& passed)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& [name, bytes] : snapshot(folder)) {
        hash.addData(name.toUtf8() + '\0');
        hash.addData(bytes);
    }
    hash.addData(staleDates ? "stale" : "strict");
    const QByteArray key = hash.result();
    if (passed.contains(key))
        return {};
    QString verdict = strictCheck(folder, staleDates);
    if (verdict.isEmpty())
        passed.insert(key);
    return verdict;
}

} // namespace mstest
