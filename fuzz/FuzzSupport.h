#pragma once
// What the parser fuzz targets share: a Qt core application for the Qt
// types that want one, fresh temporary folders, and the check that stops a
// run when an invariant fails (abort, which libFuzzer reports as a crash).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant failed: %s\n", what);
        std::abort();
    }
}

// One application for the whole run (time zones, locales and settings ask
// for it), made on the first input.
inline void application()
{
    static int argc = 1;
    static char name[] = "quillon-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QCoreApplication::setOrganizationName(QStringLiteral("quillon-fuzz"));
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Every path under root (links included, not followed).
inline QStringList everything(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace fuzzsupport
