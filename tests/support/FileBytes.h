#pragma once
// A test's look at a whole file: its bytes (or "<missing>" when it cannot be
// read) and a write of given bytes that fails the test when the file cannot
// be opened.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

namespace quillon::test {

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace quillon::test
