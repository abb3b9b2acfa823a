// The guard that sets every seam to a fake puts each back as it found it.
#include "common/Clock.h"
#include "common/Settings.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace quillon;
using quillon::test::FakePrompts;
using quillon::test::TestEnvironment;

// Nests the guard inside a second set of seam values, to tell putting back what was found from
// merely resetting to defaults.
class TestEnvironmentTest : public QObject {
    Q_OBJECT
private slots:
    void installsEveryFakeAndRestoresThem()
    {
        // The outer values differ from the guard's own, such as 2020-02-29 against 2005-08-06, so
        // a seam left unrestored shows up in the checks after the inner block.
        FakePrompts outer;
        Prompts* before = setPrompts(&outer);
        const QDate beforeDay = Clock::setToday(QDate(2020, 2, 29));
        const RegionalSettings beforeRegional = Regional::current();
        Regional::set(test::regional(".", "yyyy.MM.dd", u',', u'.'));
        QStringList outerUrls;
        int outerQuits = 0;
        const UrlOpener beforeOpener = setUrlOpener([&outerUrls](const QString& u) { outerUrls << u; });
        const QuitFunction beforeQuit = setQuitFunction([&outerQuits] { ++outerQuits; });
        // Declared before the inner block so that it outlives env, whose own TempSettings must
        // find this folder as the one to return to.
        test::TempSettings outerSettings;
        Settings::setValue(SettingKey::LastFolder, QStringLiteral("/outer"));

        {
            TestEnvironment env;
            QCOMPARE(&prompts(), static_cast<Prompts*>(&env.prompts));
            QCOMPARE(Clock::today(), QDate(2005, 8, 6));
            QCOMPARE(Regional::current().shortDatePattern, QStringLiteral("dd/MM/yyyy"));
            // Empty because env's store is a fresh folder; "/outer" was written to the outer one.
            QCOMPARE(Settings::value(SettingKey::LastFolder), QString());
            QVERIFY(env.settingsPath() != outerSettings.path());
            OpenUrl(QStringLiteral("https://inner.example"));
            QuitApplication();
            prompts().message(nullptr, QStringLiteral("Inner"), MessageIcon::None, QString());
            QCOMPARE(env.openedUrls, QStringList{"https://inner.example"});
            QCOMPARE(env.quits, 1);
            QCOMPARE(env.prompts.messageTexts(), QStringList{"Inner"});
            env.setToday(QDate(2024, 1, 31));
            // The day as a number is year, month and day in a row: 2024, 01, 31.
            QCOMPARE(Clock::todayNumber(), 20240131);
        }

        QCOMPARE(&prompts(), static_cast<Prompts*>(&outer));
        QCOMPARE(Clock::today(), QDate(2020, 2, 29));
        QCOMPARE(Regional::current().shortDatePattern, QStringLiteral("yyyy.MM.dd"));
        OpenUrl(QStringLiteral("https://outer.example"));
        QuitApplication();
        QCOMPARE(outerUrls, QStringList{"https://outer.example"});
        QCOMPARE(outerQuits, 1);
        // The "Inner" message went to env.prompts, so the outer fake has recorded no call.
        QVERIFY(outer.calls.isEmpty());
        QCOMPARE(Settings::value(SettingKey::LastFolder), QStringLiteral("/outer"));

        // The outer lambdas hold references to outerUrls and outerQuits, so they must be replaced
        // before those locals go out of scope.
        setQuitFunction(beforeQuit);
        setUrlOpener(beforeOpener);
        Regional::set(beforeRegional);
        Clock::setToday(beforeDay);
        setPrompts(before);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestEnvironmentTest)
#include "tst_testenvironment.moc"
