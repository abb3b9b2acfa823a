/*
 * Redirects user-scope QSettings storage for nested test guards. Guards share one static string
 * naming the folder in force; each saves that string when built and puts it back when destroyed,
 * so they must end in reverse order of creation.
 */
#include "support/TestSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace quillon::test {

namespace {

void pointSettingsAt(const QString& folder)
{
    // QSettings::setPath covers just the format it is given, so each format needs its own call.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// The folder the innermost guard set; empty when none is alive.
QString& currentFolder()
{
    static QString folder;
    return folder;
}

} // namespace

TempSettings::TempSettings()
    : previous_(currentFolder())
{
    currentFolder() = dir_.path();
    pointSettingsAt(dir_.path());
}

TempSettings::~TempSettings()
{
    // The paths move away here before dir_ is destroyed, and its folder deleted, after this body.
    currentFolder() = previous_;
    pointSettingsAt(previous_.isEmpty()
                        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        : previous_);
}

RegionalSettings regional(const QString& dateSeparator, const QString& shortDatePattern,
                          QChar decimalSeparator, QChar groupSeparator)
{
    return RegionalSettings{dateSeparator, shortDatePattern, decimalSeparator, groupSeparator};
}

} // namespace quillon::test
