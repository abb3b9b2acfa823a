#include "support/TestSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace quillon::test {

namespace {

void pointSettingsAt(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace

TempSettings::TempSettings()
{
    pointSettingsAt(dir_.path());
}

TempSettings::~TempSettings()
{
    pointSettingsAt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

RegionalSettings regional(const QString& dateSeparator, const QString& shortDatePattern,
                          QChar decimalSeparator, QChar groupSeparator)
{
    return RegionalSettings{dateSeparator, shortDatePattern, decimalSeparator, groupSeparator};
}

} // namespace quillon::test
