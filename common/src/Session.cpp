/*
 * Holds the data folder in one process-wide string. Only load() and save() exchange it with the
 * LastFolder setting; setDataFolder() alone stores nothing.
 */
#include "common/Session.h"

#include "common/Settings.h"

namespace quillon {

namespace {

QString& folder()
{
    static QString value;
    return value;
}

} // namespace

QString Session::dataFolder()
{
    return folder();
}

void Session::setDataFolder(const QString& f)
{
    folder() = f;
}

void Session::load()
{
    folder() = Settings::value(SettingKey::LastFolder);
}

void Session::save()
{
    Settings::setValue(SettingKey::LastFolder, folder());
}

} // namespace quillon
