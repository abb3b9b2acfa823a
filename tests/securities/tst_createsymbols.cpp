// The create-securities screen and its new-symbol dialog, driven as a user
// drives them: the writer's work as a fresh reader and the strict checker
// see it, values.dat under the regional date order, every message through
// the prompt seam.
#include "SecuritiesTesting.h"

#include "common/Session.h"
#include "common/SymbolList.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "identity/core/InstrumentMap.h"
#include "securities/frmCreateNewSymbols.h"
#include "securities/frmNewSymbol.h"
#include "securities/frmSymbolLookup.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using test::items;
using test::PromptCall;
using test::PromptKind;

namespace {

// Types a symbol into "New Symbol" and presses OK (or Close).
void addTyped(frmCreateNewSymbols& form, const QString& typed, bool ok = true)
{
    test::WhenModal<frmNewSymbol> answer([&](frmNewSymbol* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("New Symbol"));
        QTest::keyClicks(d->Text1, typed);
        QTest::mouseClick(ok ? d->Command1 : d->Command2, Qt::LeftButton);
    });
    QTest::mouseClick(form.cmdNewSymbol, Qt::LeftButton);
    QVERIFY(answer.answered);
}

void setText(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

class CreateSymbolsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Session::setDataFolder(QString());
    }

    void opening()
    {
        test::TestEnvironment env;
        Session::setDataFolder(QStringLiteral("/data/ms"));
        frmCreateNewSymbols form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Create New Symbols"));
        QCOMPARE(form.lstSymbols->count(), 0);
        QCOMPARE(form.dtFrom->text(), QStringLiteral("01/01/2004"));
        QCOMPARE(form.txtDataFolder->text(), QStringLiteral("/data/ms"));
    }

    // A wrong entry comes off the list: Remove takes the selected symbols,
    // and so does the Delete key in the list; the order of the rest stays.
    void removeTakesSelectedSymbols()
    {
        test::TestEnvironment env;
        frmCreateNewSymbols form;
        form.show();
        for (const char* symbol : {"AAA", "BBB", "CCC", "DDD"})
            addTyped(form, QLatin1String(symbol));
        QCOMPARE(form.cmdRemove->text(), QStringLiteral("&Remove"));
        form.lstSymbols->item(1)->setSelected(true);
        form.lstSymbols->item(3)->setSelected(true);
        QTest::mouseClick(form.cmdRemove, Qt::LeftButton);
        QCOMPARE(items(form.lstSymbols), QStringList({"AAA", "CCC"}));
        form.lstSymbols->clearSelection();
        form.lstSymbols->setFocus();
        form.lstSymbols->setCurrentRow(0);
        QTest::keyClick(form.lstSymbols, Qt::Key_Delete);
        QCOMPARE(items(form.lstSymbols), QStringList({"CCC"}));
        form.lstSymbols->clearSelection();
        QTest::mouseClick(form.cmdRemove, Qt::LeftButton);   // nothing selected: nothing goes
        QCOMPARE(items(form.lstSymbols), QStringList({"CCC"}));
        QVERIFY(env.prompts.calls.isEmpty());
    }

    // An empty list still opens and closes the folder, writes values.dat and
    // reports success; the screen closes.
    void emptyListWritesValues()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        frmCreateNewSymbols form;
        form.show();
        setText(form.txtDataFolder, dir.path());
        QTest::mouseClick(form.cmdCreateSymbols, Qt::LeftButton);
        QCOMPARE(env.prompts.messageTexts(), QStringList{"Securities are created successfully."});
        QCOMPARE(env.prompts.calls[0].icon, MessageIcon::Information);
        QCOMPARE(env.prompts.calls[0].caption, QStringLiteral("Quillon"));
        QCOMPARE(test::fileBytes(dir.filePath("values.dat")), QByteArray("01/01/2004\r\n"));
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    // Typed symbols (trimmed), the same symbol twice, and a symbol the folder
    // holds with years of data: one empty daily security each, named by its
    // symbol, and a folder that passes the strict checker.
    void createsEmptySecurities()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        test::addSecurity(dir.path(), "OLD", "Old Corp", {19990104, 20010105, 20030106});
        frmCreateNewSymbols form;
        form.show();
        setText(form.txtDataFolder, "  " + dir.path() + " ");
        addTyped(form, QStringLiteral(" AAA "));
        addTyped(form, QStringLiteral("OLD"));
        addTyped(form, QStringLiteral("AAA"));
        QCOMPARE(items(form.lstSymbols), QStringList({"AAA", "OLD", "AAA"}));
        QTest::mouseClick(form.cmdCreateSymbols, Qt::LeftButton);
        QCOMPARE(env.prompts.messageTexts(), QStringList{"Securities are created successfully."});

        const QList<test::Seen> seen = test::securitiesIn(dir.path());
        QCOMPARE(seen.size(), 2);
        QStringList symbols;
        for (const test::Seen& s : seen) {
            symbols << s.symbol;
            QCOMPARE(s.name, s.symbol);
            QVERIFY2(s.dates.isEmpty(), qPrintable(s.symbol));
        }
        symbols.sort();
        QCOMPARE(symbols, QStringList({"AAA", "OLD"}));
        QUILLON_STRICT_CHECK(dir.path());
    }

    // "Close", or OK with blanks only, appends nothing.
    void newSymbolAppendsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::newRow("Close") << "INFY" << false;
        QTest::newRow("OK with blanks") << "   " << true;
    }

    void newSymbolAppendsNothing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        test::TestEnvironment env;
        frmCreateNewSymbols form;
        form.show();
        addTyped(form, typed, ok);
        QCOMPARE(form.lstSymbols->count(), 0);
    }

    // The lookup's "Select" appends its symbols; a later lookup closed with
    // "Close" appends nothing.
    void symbolsFromLookup()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        const QString csv = dir.filePath("symbols.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Alpha,ALP,A\r\nBeta,BET,A\r\nGamma,GAM,A\r\n");
        f.close();
        ReadSymbolList(csv);

        frmCreateNewSymbols form;
        form.show();
        {
            test::WhenModal<frmSymbolLookup> answer([](frmSymbolLookup* d) {
                d->lstSymbolNames->selectAll();
                QTest::mouseClick(d->Command1, Qt::LeftButton);
            });
            QTest::mouseClick(form.cmdSymbolLookup, Qt::LeftButton);
            QVERIFY(answer.answered);
        }
        QCOMPARE(items(form.lstSymbols), QStringList({"ALP", "BET", "GAM"}));
        {
            test::WhenModal<frmSymbolLookup> answer([](frmSymbolLookup* d) {
                d->lstSymbolNames->selectAll();
                QTest::mouseClick(d->Command2, Qt::LeftButton);
            });
            QTest::mouseClick(form.cmdSymbolLookup, Qt::LeftButton);
            QVERIFY(answer.answered);
        }
        QCOMPARE(items(form.lstSymbols), QStringList({"ALP", "BET", "GAM"}));
    }

    // A From Date that is no date (or none the folders can store) is
    // refused before anything is touched.
    void invalidFromDate_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("no such day") << "31/02/2004";
        QTest::newRow("before 1900") << "01/01/1850";
    }

    void invalidFromDate()
    {
        QFETCH(QString, from);
        test::TestEnvironment env;
        QTemporaryDir dir;
        test::addSecurity(dir.path(), "OLD", "Old Corp", {20030106});
        QVERIFY(ValuesFile::write(dir.path(), QDate(2005, 3, 4)));
        const auto before = test::folderBytes(dir.path());

        frmCreateNewSymbols form;
        form.show();
        setText(form.txtDataFolder, dir.path());
        setText(form.dtFrom, from);
        addTyped(form, QStringLiteral("OLD"));
        QTest::mouseClick(form.cmdCreateSymbols, Qt::LeftButton);
        QCOMPARE(env.prompts.messageTexts(), QStringList{"Invalid From Date"});
        QCOMPARE(env.prompts.calls[0].icon, MessageIcon::Exclamation);
        QCOMPARE(env.prompts.calls[0].caption, QStringLiteral("Quillon"));
        QVERIFY(form.isVisible());
        QCOMPARE(form.focusWidget(), form.dtFrom);
        QCOMPARE(test::folderBytes(dir.path()), before);
    }

    // A blank Data Folder: the message, then the folder picker; nothing is
    // created even when a folder is picked. What the picker returns (empty
    // on cancel) becomes the box's text and the session's data folder.
    void blankDataFolder_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("folder picked") << true;
        QTest::newRow("picker cancelled") << false;
    }

    void blankDataFolder()
    {
        QFETCH(bool, pick);
        test::TestEnvironment env;
        QTemporaryDir dir;
        Session::setDataFolder(QStringLiteral("/somewhere"));
        frmCreateNewSymbols form;
        form.show();
        setText(form.txtDataFolder, QStringLiteral("   "));
        addTyped(form, QStringLiteral("AAA"));
        if (pick)
            env.prompts.answerFolder(dir.path());
        QTest::mouseClick(form.cmdCreateSymbols, Qt::LeftButton);

        QCOMPARE(env.prompts.calls.size(), 2);
        QCOMPARE(env.prompts.calls[0].text, QStringLiteral("Data Folder is Empty."));
        QCOMPARE(env.prompts.calls[0].icon, MessageIcon::Information);
        QCOMPARE(env.prompts.calls[1].kind, PromptKind::Folder);
        QCOMPARE(env.prompts.calls[1].text, QStringLiteral("Select Folder to Stoder the Symbols and Data"));
        QCOMPARE(env.prompts.calls[1].ownerTitle, QStringLiteral("Create New Symbols"));
        const QString expected = pick ? dir.path() : QString();
        QCOMPARE(form.txtDataFolder->text(), expected);
        QCOMPARE(Session::dataFolder(), expected);
        QVERIFY(test::folderBytes(dir.path()).isEmpty());
        QVERIFY(form.isVisible());
    }

    // values.dat holds the From Date in the regional order with a four-digit
    // year and reads back as the same day: a month-first system never turns
    // 1 February into 2 January.
    void valuesFileFollowsRegionalOrder_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("day first") << "/" << "dd/MM/yyyy" << "01/02/2004" << QByteArray("01/02/2004\r\n");
        QTest::newRow("month first") << "/" << "M/d/yyyy" << "2/1/2004" << QByteArray("02/01/2004\r\n");
        QTest::newRow("month first, two-digit year") << "/" << "MM/dd/yy" << "02/01/04"
                                                     << QByteArray("02/01/2004\r\n");
        QTest::newRow("year first") << "-" << "yyyy-MM-dd" << "2004-02-01" << QByteArray("2004-02-01\r\n");
        QTest::newRow("day first, dots") << "." << "dd.MM.yy" << "01.02.04" << QByteArray("01.02.2004\r\n");
    }

    void valuesFileFollowsRegionalOrder()
    {
        QFETCH(QString, separator);
        QFETCH(QString, pattern);
        QFETCH(QString, typed);
        QFETCH(QByteArray, written);
        test::TestEnvironment env;
        env.setRegional(test::regional(separator, pattern));
        QTemporaryDir dir;
        frmCreateNewSymbols form;
        form.show();
        // The default From Date is a date this system reads.
        QCOMPARE(ValuesFile::parse(form.dtFrom->text()), QDate(2004, 1, 1));
        setText(form.txtDataFolder, dir.path());
        setText(form.dtFrom, typed);
        addTyped(form, QStringLiteral("NEW"));
        QTest::mouseClick(form.cmdCreateSymbols, Qt::LeftButton);
        QCOMPARE(env.prompts.messageTexts(), QStringList{"Securities are created successfully."});
        QCOMPARE(test::fileBytes(dir.filePath("values.dat")), written);
        QCOMPARE(ValuesFile::read(dir.path()), QDate(2004, 2, 1));
        QCOMPARE(test::symbolsIn(dir.path()), QStringList{"NEW"});
    }

    // A writer failure shows the library's description without an icon; the
    // screen stays open and values.dat is not written.
    void writerFailureIsShown()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        const QString missing = dir.filePath("no-such-folder");
        frmCreateNewSymbols form;
        form.show();
        setText(form.txtDataFolder, missing);
        addTyped(form, QStringLiteral("AAA"));
        QTest::mouseClick(form.cmdCreateSymbols, Qt::LeftButton);
        QCOMPARE(env.prompts.calls.size(), 1);
        QCOMPARE(env.prompts.calls[0].icon, MessageIcon::None);
        QCOMPARE(env.prompts.calls[0].caption, QStringLiteral("Quillon"));
        QVERIFY(!env.prompts.calls[0].text.isEmpty());
        QVERIFY(env.prompts.calls[0].text != QStringLiteral("Securities are created successfully."));
        QVERIFY(form.isVisible());
        QVERIFY(!QFile::exists(missing));
    }

    // "NSE Listed Equities": every equity of the chosen series the folder
    // and the list lack, named from the exchange's list; created, with the
    // list's ISINs in the folder's map. A failed fetch leaves the list.
    void listedEquities()
    {
        test::TestEnvironment env;
        test::LocalHttpServer server;
        QTemporaryDir dir;
        test::addSecurity(dir.path(), "OLD", "Old Corp", {19990104});
        server.route("/EQUITY_L.csv",
                     test::HttpRoute::text("SYMBOL,NAME OF COMPANY, SERIES, DATE OF LISTING, PAID UP VALUE, MARKET LOT,"
                                           " ISIN NUMBER, FACE VALUE\n"
                                           "OLD,Old Corp,EQ,01-JAN-1999,1,1,INE000O01011,1\n"
                                           "AAA,Aaa Limited,EQ,06-OCT-2008,1,1,INE000A01011,1\n"
                                           "TYPED,Typed Limited,EQ,06-OCT-2008,1,1,INE000T01011,1\n"
                                           "BEONLY,Be Limited,BE,06-OCT-2008,1,1,INE000B01011,1\n"));
        Settings::setValue(SettingKey::NseEquityListUrl, server.url("/missing.csv").toString());
        frmCreateNewSymbols form;
        form.show();
        setText(form.txtDataFolder, dir.path());
        addTyped(form, QStringLiteral("TYPED"));
        QTest::mouseClick(form.cmdListed, Qt::LeftButton);
        QTRY_COMPARE(env.prompts.messageTexts().size(), 1);
        QVERIFY2(env.prompts.messageTexts()[0].startsWith("The exchange's equity list could not be fetched (HTTP 404"),
                 qPrintable(env.prompts.messageTexts()[0]));
        QCOMPARE(items(form.lstSymbols), QStringList{"TYPED"});

        env.prompts.clear();
        Settings::setValue(SettingKey::NseEquityListUrl, server.url("/EQUITY_L.csv").toString());
        QTest::mouseClick(form.cmdListed, Qt::LeftButton);
        QTRY_COMPARE(env.prompts.messageTexts(),
                     QStringList{"1 listed equity (EQ) put on the list. 2 the folder or the list holds already "
                                 "were left out."});
        QCOMPARE(items(form.lstSymbols), (QStringList{"TYPED", "AAA"}));
        // QUILLON_SCREENSHOTS=folder keeps a picture of the filled list.
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS"))
            form.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/create-symbols-listed.png");
        env.prompts.clear();
        QTest::mouseClick(form.cmdCreateSymbols, Qt::LeftButton);
        QCOMPARE(env.prompts.messageTexts(), QStringList{"Securities are created successfully."});
        QStringList seen;
        for (const test::Seen& s : test::securitiesIn(dir.path()))
            seen << s.symbol + " " + s.name;
        seen.sort();
        QCOMPARE(seen, (QStringList{"AAA Aaa Limited", "OLD Old Corp", "TYPED TYPED"}));
        const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(dir.path());
        QVERIFY(map);
        QCOMPARE(map->isinsOf(QStringLiteral("AAA")), QStringList{"INE000A01011"});
        QCOMPARE(map->isinsOf(QStringLiteral("BEONLY")), QStringList{"INE000B01011"});
        QUILLON_STRICT_CHECK(dir.path());
    }

    // "Yahoo Lookup" runs the command it was given.
    void yahooLookup()
    {
        test::TestEnvironment env;
        int runs = 0;
        frmCreateNewSymbols form(nullptr, [&runs] { ++runs; });
        form.show();
        QTest::mouseClick(form.cmdYahoo, Qt::LeftButton);
        QCOMPARE(runs, 1);
        frmCreateNewSymbols without;
        QVERIFY(!without.cmdYahoo->isEnabled());
    }
};

QTEST_MAIN(CreateSymbolsTest)
#include "tst_createsymbols.moc"
