// The settings store and its defaults, host addresses, the prompt seam and
// the folder picker.
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/ui/QtPrompts.h"
#include "common/Settings.h"
#include "support/FakePrompts.h"
#include "support/TestSettings.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QSettings>
#include <QWidget>
#include <QtTest>

using namespace quillon;
using quillon::test::FakePrompts;
using quillon::test::PromptKind;
using quillon::test::PromptsInstaller;
using quillon::test::TempSettings;

// Tests of the store create a TempSettings before touching Settings, so they start from an empty
// store. Tests of prompts either install a FakePrompts and inspect its recorded calls, or drive
// real dialogs through QtPrompts, where a timer has to press the buttons because the call blocks
// until the dialog closes.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void storedUnderSettingsGroup();
    void hostUrl_data();
    void hostUrl();
    void browseFolder_data();
    void browseFolder();
    void fakePromptsRecordAndAnswer();
    void promptWithoutInstallationFails();
    void qtMessageBox_data();
    void qtMessageBox();
    void qtInputBox();
};

void SettingsTest::defaults()
{
    // Has to come before the first read, since the checks below expect a store with no keys in it.
    TempSettings temp;
    QVERIFY(temp.isValid());
    QCOMPARE(Settings::value(SettingKey::LastFolder), QString());
    QCOMPARE(Settings::value(SettingKey::IndexFolder), QString());
    // The project has no web site: no address of its own is set.
    for (const char* key : {SettingKey::HelpUrl, SettingKey::UpdatesUrl, SettingKey::MakerUrl,
                            SettingKey::SupportEmail})
        QVERIFY2(Settings::value(key).isEmpty(), key);
    // With nothing stored, each address must fall back to its default, and the default must parse
    // into a URL with a host; a text that is merely non-empty could still be unusable.
    for (const char* key : {SettingKey::QuoteHost, SettingKey::QuoteLookupHost,
                            SettingKey::NseClassicDayUrl, SettingKey::NseUdiffDayUrl,
                            SettingKey::NseIndexDayUrl}) {
        QVERIFY2(!Settings::defaultValue(key).isEmpty(), key);
        QCOMPARE(Settings::value(key), Settings::defaultValue(key));
        QVERIFY2(Settings::hostUrl(key).isValid(), key);
        QVERIFY2(!Settings::hostUrl(key).host().isEmpty(), key);
    }
    QCOMPARE(Settings::hostUrl(SettingKey::QuoteHost).toString(),
             QStringLiteral("http://ichart.finance.yahoo.com"));
    // An unknown key gives an empty string and is not an error.
    QCOMPARE(Settings::defaultValue("NoSuchKey"), QString());
}

void SettingsTest::storedUnderSettingsGroup()
{
    TempSettings temp;
    Settings::setValue(SettingKey::LastFolder, "/data/ms");
    Settings::setValue(SettingKey::HelpUrl, "");
    QCOMPARE(Settings::value(SettingKey::LastFolder), QStringLiteral("/data/ms"));
    // A value stored empty stays empty; the default is only for a missing key.
    QCOMPARE(Settings::value(SettingKey::HelpUrl), QString());

    const QString file = temp.path() + "/Quillon/Quillon.conf";
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // Reads the file with a separate QSettings, past the Settings class, to pin the layout on
    // disk: the key LastFolder sits in the group Settings. Changing either name would orphan
    // values already stored.
    QSettings raw(file, QSettings::IniFormat);
    QCOMPARE(raw.value("Settings/LastFolder").toString(), QStringLiteral("/data/ms"));

    // A fresh store knows nothing of it.
    TempSettings other;
    // The first store still exists at this point, so the newer one must take over and hide what
    // was written before.
    QCOMPARE(Settings::value(SettingKey::LastFolder), QString());
}

void SettingsTest::hostUrl_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // A text without a scheme gets http; one that has a scheme keeps it, as the https row shows.
    QTest::newRow("bare host") << "archives.nseindia.com" << "http://archives.nseindia.com";
    QTest::newRow("with https") << "https://archives.nseindia.com" << "https://archives.nseindia.com";
    QTest::newRow("with port") << "127.0.0.1:8080" << "http://127.0.0.1:8080";
    QTest::newRow("blanks") << "  example.org " << "http://example.org";
    // QuoteHost has a non-empty default, so the empty result also shows that a stored empty value
    // is not replaced by it.
    QTest::newRow("empty") << "" << "";
}

void SettingsTest::hostUrl()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    TempSettings temp;
    Settings::setValue(SettingKey::QuoteHost, stored);
    const QUrl url = Settings::hostUrl(SettingKey::QuoteHost);
    QCOMPARE(url.toString(), expected);
    if (!expected.isEmpty()) {
        // The lookup page and the day files hang off it by path.
        QUrl page = url;
        // The result must be just the stored host plus the path: a base address that kept a
        // trailing slash or a path of its own would not compare equal.
        page.setPath("/l");
        QCOMPARE(page.toString(), expected + "/l");
    }
}

void SettingsTest::browseFolder_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cancel") << false << "" << "";
    QTest::newRow("plain folder") << true << "/home/u/data" << "/home/u/data";
    QTest::newRow("trailing slash stripped") << true << "/home/u/data/" << "/home/u/data";
    // Stripping the slash from a root would change its meaning: / would become an empty text,
    // which is also what a cancelled picker returns, and C:/ would become C:, the current folder
    // of that drive.
    QTest::newRow("root kept") << true << "/" << "/";
    QTest::newRow("drive root kept") << true << "C:/" << "C:/";
}

void SettingsTest::browseFolder()
{
    QFETCH(bool, answer);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    FakePrompts fake;
    // Declared after the fake, so it is destroyed first and the installed prompts do not outlive
    // their object.
    PromptsInstaller use(fake);
    // Without a queued answer the picker counts as cancelled, which is how the first row gets its
    // empty result.
    if (answer)
        fake.answerFolder(chosen);
    QWidget owner;
    owner.setWindowTitle("Create New Symbols");

    QCOMPARE(BrowseFolder(&owner, "Select the data folder"), expected);
    // One call exactly: the folder picker must not be followed by a further question. The recorded
    // owner title shows that the parent window was passed on.
    QCOMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls[0].kind, PromptKind::Folder);
    QCOMPARE(fake.calls[0].text, QStringLiteral("Select the data folder"));
    QCOMPARE(fake.calls[0].ownerTitle, QStringLiteral("Create New Symbols"));
}

void SettingsTest::fakePromptsRecordAndAnswer()
{
    // Kept to check at the end that leaving the inner block puts the previous prompts back.
    Prompts* before = &prompts();
    {
        FakePrompts fake;
        PromptsInstaller use(fake);
        QCOMPARE(&prompts(), static_cast<Prompts*>(&fake));
        // One message answer and one input answer are queued, but each kind is asked twice, so the
        // second call of each shows what happens when the queue is empty.
        fake.answerMessages({MessageAnswer::No});
        fake.answerInput("INFY.NS");

        QCOMPARE(prompts().message(nullptr, "Delete?", MessageIcon::Question, "Adjust",
                                   MessageButtons::YesNo),
                 MessageAnswer::No);
        // Unanswered: Ok, and a cancelled input box.
        QCOMPARE(prompts().message(nullptr, "Done.", MessageIcon::Information, appTitle()),
                 MessageAnswer::Ok);
        bool ok = false;
        QCOMPARE(prompts().input(nullptr, "Symbol", "New", "X", &ok), QStringLiteral("INFY.NS"));
        QVERIFY(ok);
        // The flag is still true from the call before, so the cancelled box has to clear it
        // actively. The offered default X must not come back as the answer.
        QCOMPARE(prompts().input(nullptr, "Symbol", "New", "X", &ok), QString());
        QVERIFY(!ok);

        QCOMPARE(fake.messageTexts(), (QStringList{"Delete?", "Done."}));
        const auto messages = fake.callsOf(PromptKind::Message);
        QCOMPARE(messages[0].icon, MessageIcon::Question);
        QCOMPARE(messages[0].caption, QStringLiteral("Adjust"));
        QCOMPARE(messages[0].buttons, MessageButtons::YesNo);
        QCOMPARE(messages[1].buttons, MessageButtons::Ok);
        QCOMPARE(fake.callsOf(PromptKind::Input).size(), 2);
        // The default text is recorded although the answer given was another one, so tests can
        // check what the user would have seen.
        QCOMPARE(fake.callsOf(PromptKind::Input)[0].defaultText, QStringLiteral("X"));
    }
    QCOMPARE(&prompts(), before);
}

// With no Prompts installed (a Core-only program, or a test that forgot its
// fake) every prompt throws, naming the prompt and the missing installation;
// nothing answers in the user's place.
void SettingsTest::promptWithoutInstallationFails()
{
    Prompts* before = setPrompts(nullptr);
    // Restores through a guard because a failing check returns from the test early, and later
    // tests would otherwise run without prompts.
    auto restore = qScopeGuard([before] { setPrompts(before); });
    // Runs one prompt and returns the exception's text. If nothing is thrown, the returned words
    // match none of the expected parts, so the checks below fail.
    auto failure = [](auto&& prompt) -> QString {
        try {
            prompt();
        } catch (const PromptsNotInstalled& e) {
            return QString::fromStdString(e.what());
        }
        return QStringLiteral("no exception");
    };
    // Starts true so that a prompt which reported a cancel before throwing would be noticed at the
    // end.
    bool ok = true;
    const QStringList texts = {
        failure([] { prompts().message(nullptr, "Delete?", MessageIcon::Question, "Adjust",
                                       MessageButtons::YesNo); }),
        failure([&ok] { prompts().input(nullptr, "Symbol", "New", "X", &ok); }),
        failure([] { BrowseFolder(nullptr, "Select the data folder"); }),
    };
    // Matched to the texts above by position, so both lists must keep the same order.
    const QStringList shown = {"message box \"Delete?\"", "input box \"Symbol\"",
                               "folder picker \"Select the data folder\""};
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY2(texts[i].contains(shown[i]), qPrintable(texts[i]));
        QVERIFY2(texts[i].contains("No prompts installed") && texts[i].contains("QtPrompts"),
                 qPrintable(texts[i]));
    }
    QVERIFY(ok);  // the input box wrote no answer
}

namespace {

// Runs action on the modal dialog of type T once it is up.
template <typename T, typename F>
void whenShown(F action)
{
    // Must be called before the dialog is opened, because opening it blocks the caller. The timer
    // then fires inside the dialog's own event loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // The cast gives null while no modal dialog is up or one of another type is, and the timer
        // simply tries again 10 ms later.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, so that it cannot fire again on the same dialog.
            // Deletion is deferred because this code is still running inside the timer's own
            // signal.
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start(10);
}

} // namespace

void SettingsTest::qtMessageBox_data()
{
    QTest::addColumn<MessageButtons>("buttons");
    // The ampersand in a label marks its keyboard shortcut and is part of the button's text, so it
    // has to be expected here.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("click");  // a QMessageBox::StandardButton
    QTest::addColumn<MessageAnswer>("answer");
    QTest::newRow("Ok") << MessageButtons::Ok << QStringList{"OK"} << int(QMessageBox::Ok)
                        << MessageAnswer::Ok;
    QTest::newRow("OkCancel") << MessageButtons::OkCancel << QStringList{"OK", "Cancel"}
                              << int(QMessageBox::Cancel) << MessageAnswer::Cancel;
    QTest::newRow("YesNo") << MessageButtons::YesNo << QStringList{"&Yes", "&No"}
                           << int(QMessageBox::No) << MessageAnswer::No;
    QTest::newRow("YesNoCancel") << MessageButtons::YesNoCancel
                                 << QStringList{"&Yes", "&No", "Cancel"}
                                 << int(QMessageBox::Yes) << MessageAnswer::Yes;
}

void SettingsTest::qtMessageBox()
{
    QFETCH(MessageButtons, buttons);
    QFETCH(QStringList, shown);
    QFETCH(int, click);
    QFETCH(MessageAnswer, answer);
    QtPrompts qt;
    QString title, text;
    // Starts as no icon, so the later comparison fails if the action never saw the box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList texts;
    // The action captures locals by reference; that works because they live until message returns,
    // and the action runs before that. The values are copied out here since the box is only sure
    // to exist while it is open.
    whenShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        // Clicking ends the box's event loop and lets the waiting message call return with the
        // matching answer.
        box->button(static_cast<QMessageBox::StandardButton>(click))->click();
    });
    QCOMPARE(qt.message(nullptr, "Sure?", MessageIcon::Exclamation, "Adjust", buttons), answer);
    QCOMPARE(title, QStringLiteral("Adjust"));
    QCOMPARE(text, QStringLiteral("Sure?"));
    QCOMPARE(icon, QMessageBox::Warning);
    // The order of the buttons depends on the platform's style, so both lists are sorted and only
    // the set of labels is compared.
    texts.sort();
    shown.sort();
    QCOMPARE(texts, shown);
}

void SettingsTest::qtInputBox()
{
    QtPrompts qt;
    // The default text must already be in the field when the dialog opens; it is then replaced, so
    // the result shows that the edited text is returned.
    whenShown<QInputDialog>([](QInputDialog* d) {
        QCOMPARE(d->textValue(), QStringLiteral("X"));
        d->setTextValue("INFY.NS");
        d->accept();
    });
    bool ok = false;
    QCOMPARE(qt.input(nullptr, "Symbol", "New", "X", &ok), QStringLiteral("INFY.NS"));
    QVERIFY(ok);

    // Text is typed before the cancel, so returning the field's content regardless of the button
    // would give typed instead of an empty string. The flag is true from the first call and has to
    // turn false.
    whenShown<QInputDialog>([](QInputDialog* d) {
        d->setTextValue("typed");
        d->reject();
    });
    QCOMPARE(qt.input(nullptr, "Symbol", "New", "X", &ok), QString());
    QVERIFY(!ok);
}

// Real dialogs need a QApplication, which this macro creates; the guiless variant provides only a
// QCoreApplication.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
