#include "support/TestEnvironment.h"

#include "common/Clock.h"
#include "common/Settings.h"

namespace quillon::test {

TestEnvironment::TestEnvironment()
    : previousPrompts_(setPrompts(&prompts))
    , previousToday_(Clock::setToday(QDate(2005, 8, 6)))
    , previousRegional_(Regional::current())
    , previousOpener_(setUrlOpener([this](const QString& url) { openedUrls << url; }))
    , previousQuit_(setQuitFunction([this] { ++quits; }))
{
    Regional::set(regional(QStringLiteral("/"), QStringLiteral("dd/MM/yyyy")));
    // Tests reach no address but their local servers': the NSE runs fetch
    // the holiday list only where a test points the setting at one.
    Settings::setValue(SettingKey::NseHolidayUrl, QString());
    // Nor the corporate-action lists the NSE run and actions-update fetch.
    Settings::setValue(SettingKey::NseActionsArchiveUrl, QString());
    Settings::setValue(SettingKey::NseActionsApiUrl, QString());
}

TestEnvironment::~TestEnvironment()
{
    setQuitFunction(std::move(previousQuit_));
    setUrlOpener(std::move(previousOpener_));
    Regional::set(previousRegional_);
    Clock::setToday(previousToday_);
    setPrompts(previousPrompts_);
}

void TestEnvironment::setToday(const QDate& day)
{
    Clock::setToday(day);
}

void TestEnvironment::setRegional(const RegionalSettings& settings)
{
    Regional::set(settings);
}

} // namespace quillon::test
