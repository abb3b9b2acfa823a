#include "support/TestEnvironment.h"

#include "common/Clock.h"

namespace quillon::test {

TestEnvironment::TestEnvironment()
    : previousPrompts_(setPrompts(&prompts))
    , previousToday_(Clock::setToday(QDate(2005, 8, 6)))
    , previousRegional_(Regional::current())
    , previousOpener_(setUrlOpener([this](const QString& url) { openedUrls << url; }))
    , previousQuit_(setQuitFunction([this] { ++quits; }))
{
    Regional::set(regional(QStringLiteral("/"), QStringLiteral("dd/MM/yyyy")));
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
