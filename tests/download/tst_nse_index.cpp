// The NSE index data: an index folder filled from the daily index closing
// files, and the ready-made archive of a download site.
#include "tst_nse_support.h"

#include "common/Settings.h"
#include "common/SideFiles.h"
#include "download/core/CGUnzipFiles.h"
#include "download/core/NseDayFile.h"
#include "download/core/NseIndex.h"
#include "support/LocalHttpServer.h"
#include "support/RunWait.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <QEventLoop>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

// Must give the same path as the address set in init(): 2 January 2024 becomes
// /indices/ind_close_all_02012024.csv.
QString indexPath(const QDate& d)
{
    return "/indices/ind_close_all_" + d.toString("ddMMyyyy") + ".csv";
}

// Four rows for four cases: an index already in the folder, a known one with "-" for open, high,
// low and volume, a new one, and one whose name is too long to be stored whole.
QByteArray secondDay()
{
    return "Index Name,Index Date,Open Index Value,High Index Value,Low Index Value,Closing Index Value,"
           "Points Change,Change(%),Volume,Turnover (Rs. Cr.),P/E,P/B,Div Yield\r\n"
           "Nifty 50,02-01-2024,21751.35,21755.6,21555.65,21665.8,-76.1,-.35,301327700,26450.27,23.1,3.79,1.28\r\n"
           "NIFTY100 Alpha 30,02-01-2024,-,-,-,14790.1,-10.49,-.07,-,7574.24,23.79,4.15,1.31\r\n"
           "Nifty New One,02-01-2024,100,110,90,105,5,5,1000,1,1,1,1\r\n"
           "NIFTY INDIA CORPORATE GROUP INDEX - ADITYA BIRLA GROUP,02-01-2024,5,6,4,5.5,-,-,-,-,-,-,-\r\n";
}

// Keyed by name, not symbol, so that tests can check which symbol a name was given. Of two
// securities with the same name only the first would be kept, and the counts in the tests would
// come out short.
std::map<std::string, metastock::SecuritySummary> listing(const QString& folder)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    std::map<std::string, metastock::SecuritySummary> out;
    for (const auto& s : r.ListSecurities())
        out.emplace(s.name, s);
    return out;
}


// The archive download to its end.
NseIndexArchiveResult downloadIndexArchive(const QUrl& site, const QString& folder)
{
    // Turns the download, which reports by signal, into a call that returns its result. All three
    // objects live on the stack until the loop has ended.
    NseIndexArchiveDownload download;
    NseIndexArchiveResult result;
    QEventLoop loop;
    // The result is copied because the reference is good only during the signal.
    QObject::connect(&download, &NseIndexArchiveDownload::finished, &loop, [&](const NseIndexArchiveResult& r) {
        result = r;
        loop.quit();
    });
    // Started after connecting, so the signal cannot be missed. It has to come from within the
    // loop: a quit() before exec() has no effect, and the loop would then not end.
    download.start(site, folder);
    loop.exec();
    return result;
}

} // namespace

class NseIndexTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void indexSymbols_data();
    void indexSymbols();
    void emptyFolderThenASecondDay();
    void emptyFolderNeedsAFirstDay();
    void archiveFromADownloadSite();
    void archiveFailures_data();
    void archiveFailures();
    void namesWithoutAWindows1252Form();

private:
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<TempSideFiles> side_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
    // Path of the index folder inside dir_. init() sets the path but does not make the folder, so
    // tests start with one that does not exist.
    QString folder_;
};

void NseIndexTest::init()
{
    env_ = std::make_unique<TestEnvironment>();
    side_ = std::make_unique<TempSideFiles>();
    server_ = std::make_unique<LocalHttpServer>();
    // Checked before the port is used for the addresses, so that a server that failed to start
    // shows up here and not as odd download errors.
    QVERIFY(server_->isListening());
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = dir_->path() + "/index";
    // Has to agree with indexPath(), which the tests use for their routes.
    Settings::setValue(SettingKey::NseIndexDayUrl,
                       QStringLiteral("http://127.0.0.1:%1/indices/ind_close_all_{DD}{MM}{YYYY}.csv").arg(server_->port()));
    Settings::setValue(SettingKey::NseSpacingMs, "0");
}

// The server goes first, and the environment, made before everything else, goes last.
void NseIndexTest::cleanup()
{
    server_.reset();
    dir_.reset();
    side_.reset();
    env_.reset();
}

// A symbol is made of the name's letters and digits in capitals, at most 14 characters. The taken
// column holds the symbols that are already in use.
void NseIndexTest::indexSymbols_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("blanks dropped") << "Nifty 50" << QStringList{} << "NIFTY50";
    // NIFTY100ALPHA30 has 15 characters, so the final 0 is lost.
    QTest::newRow("cut to 14") << "NIFTY100 Alpha 30" << QStringList{} << "NIFTY100ALPHA3";
    QTest::newRow("punctuation") << "Nifty Midcap150 Momentum 50 (TRI)" << QStringList{} << "NIFTYMIDCAP150";
    // There is room below 14 characters, so a 1 is added: NIFTY50 becomes NIFTY501.
    QTest::newRow("made unique") << "Nifty 50" << QStringList{"NIFTY50"} << "NIFTY501";
    // At 14 characters nothing can be added, so the last one is replaced: NIFTY100ALPHA3 is taken,
    // ending in 1 is taken too, and ending in 2 is free.
    QTest::newRow("unique at 14") << "NIFTY100 Alpha 30" << QStringList{"NIFTY100ALPHA3", "NIFTY100ALPHA1"}
                                  << "NIFTY100ALPHA2";
}

void NseIndexTest::indexSymbols()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, symbol);
    std::set<std::string> t;
    for (const QString& s : taken)
        t.insert(s.toStdString());
    QCOMPARE(QString::fromStdString(NseIndexRun::indexSymbol(name, t)), symbol);
}

// Two runs on one folder: the first creates the securities, the second must find them again and
// add to them.
void NseIndexTest::emptyFolderThenASecondDay()
{
    QUILLON_REQUIRE_FIXTURE("nse/ind_close_all_01012024_excerpt.csv");
    const QString first = fixture("ind_close_all_01012024_excerpt.csv");
    env_->setToday(QDate(2024, 1, 1));
    server_->route(indexPath(QDate(2024, 1, 1)), HttpRoute::text(readFile(first)));
    NseIndexRun run;
    QStringList lines;
    connect(&run, &NseIndexRun::dayImported, [&](const QDate&, const QString& l) { lines << l; });
    // The first day is passed because an empty folder has no newest record to continue from.
    NseRunResult r = test::runToEnd(run, folder_, QDate(2024, 1, 1));
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(lines, QStringList{"01/01/2024 Updated: 6 records"});
    auto all = listing(folder_);
    QCOMPARE(int(all.size()), 6);
    // The full name is kept beside the shortened symbol; the second run relies on it to recognise
    // the index.
    QCOMPARE(all.at("Nifty 50").symbol, std::string("NIFTY50"));
    QCOMPARE(all.at("NIFTY100 Alpha 30").symbol, std::string("NIFTY100ALPHA3"));
    auto nifty = records(folder_, "NIFTY50");
    QCOMPARE(int(nifty.size()), 1);
    QCOMPARE(nifty[0].date, 20240101);
    QCOMPARE(nifty[0].open, 21727.75);
    QCOMPARE(nifty[0].close, 21741.9);
    // Single precision is exact for whole numbers only up to 16777216, so this volume cannot come
    // back digit for digit and is compared as stored.
    QVERIFY(sameStored(nifty[0].volume, 153995217.0)); // stored in single precision
    // "-" open, high and low: the closing value.
    auto alpha = records(folder_, "NIFTY100ALPHA3");
    QVERIFY(sameStored(alpha[0].open, 14800.59) && sameStored(alpha[0].high, 14800.59)
            && sameStored(alpha[0].low, 14800.59) && sameStored(alpha[0].close, 14800.59));

    // The second day (after a day without a file): found again by name, a
    // new index made, "-" volume as 0.
    env_->setToday(QDate(2024, 1, 3));
    server_->route(indexPath(QDate(2024, 1, 2)), HttpRoute::text(secondDay()));
    // A long HTML page with status 404 is a day without a file: the run still completes and counts
    // one imported day.
    server_->route(indexPath(QDate(2024, 1, 3)), HttpRoute::text("<html>" + QByteArray(3400, 'x') + "</html>", 404));
    NseIndexRun again;
    // No first day is given this time: the run continues from the records in the folder.
    r = test::runToEnd(again, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(r.daysImported, 1);
    // One request from the first run and two from this one, for 2 and 3 January.
    QCOMPARE(server_->requests().size(), 3); // from the day after the newest record
    all = listing(folder_);
    // Six from the first day plus two new ones; the other two rows of the second day went to
    // securities that existed already.
    QCOMPARE(int(all.size()), 8);
    QCOMPARE(all.at("Nifty New One").symbol, std::string("NIFTYNEWONE"));
    // A name longer than a security's name may be is kept to 45 characters.
    QCOMPARE(all.at("NIFTY INDIA CORPORATE GROUP INDEX - ADITYA BI").symbol, std::string("NIFTYINDIACORP"));
    nifty = records(folder_, "NIFTY50");
    QCOMPARE(int(nifty.size()), 2);
    QCOMPARE(nifty[1].close, 21665.8);
    alpha = records(folder_, "NIFTY100ALPHA3");
    // Two records show that the index was found by its name although its symbol is cut short.
    QCOMPARE(int(alpha.size()), 2);
    QCOMPARE(alpha[1].volume, 0.0);
    QVERIFY(sameStored(alpha[1].close, 14790.1));
}

void NseIndexTest::emptyFolderNeedsAFirstDay()
{
    NseIndexRun run;
    // Without records and without a first day the run cannot know where to start. It must end
    // before it asks the server for anything.
    QCOMPARE(test::runToEnd(run, folder_).outcome, NseRunResult::NotPrepared);
    QCOMPARE(server_->requests().size(), 0);
}

// Covers the extraction, with a file in a subfolder, and then the temporary archive, which a
// second and smaller download must replace.
void NseIndexTest::archiveFromADownloadSite()
{
    Entry a;
    a.name = "MASTER";
    // 600 bytes here against one byte in the second archive, so that the second ZIP is the shorter
    // one.
    a.data = QByteArray(600, 'm');
    Entry b;
    b.name = "sub/F1.DAT";
    b.data = "data";
    const QByteArray big = zipBytes({a, b});
    Entry smallIndex = a;
    smallIndex.data = "m";
    const QByteArray small = zipBytes({smallIndex});
    // The last check proves something only if this holds: a shorter file written over a longer one
    // would leave the old end in place.
    QVERIFY(small.size() < big.size());
    server_->route("/site/downloads/index.zip", HttpRoute::text(big));
    // The site may have a path of its own; /downloads/index.zip is added after /site.
    QUrl site(QStringLiteral("http://127.0.0.1:%1/site").arg(server_->port()));
    NseIndexArchiveResult r = downloadIndexArchive(site, folder_);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(readFile(folder_ + "/MASTER"), a.data);
    QCOMPARE(readFile(folder_ + "/sub/F1.DAT"), b.data);
    // The temporary archive lives in the user's cache folder, replaced whole.
    QVERIFY(indexArchivePath().startsWith(SideFiles::downloadCache()));
    // The archive is still there after it has been extracted, byte for byte as it was sent.
    QCOMPARE(readFile(indexArchivePath()), big);
    server_->route("/site/downloads/index.zip", HttpRoute::text(small));
    QVERIFY(downloadIndexArchive(site, folder_).ok);
    // The size is exactly that of the small archive, so nothing of the first one is left behind
    // it.
    QCOMPARE(QFileInfo(indexArchivePath()).size(), qint64(small.size()));
}

// The message column is the start of the text and shows which step failed, download or extraction.
// The says column lists parts that must occur somewhere in it.
void NseIndexTest::archiveFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("not found") << 404 << QByteArray("<html>gone</html>") << "The index archive could not be downloaded: "
                               << QStringList();
    // The status is 200, so the download itself succeeds and the page is recognised only when it
    // is opened as an archive.
    QTest::newRow("not a ZIP") << 200 << QByteArray("<html>a page</html>") << "The index archive could not be extracted: "
                               << QStringList{"nothing was extracted."};
    Entry evil;
    evil.name = "../escape.txt";
    evil.data = "x";
    Entry master;
    master.name = "MASTER";
    master.data = QByteArray(100, 'm');
    // One bad entry does not undo the rest: MASTER is extracted and named in the message, but the
    // result as a whole is still a failure.
    QTest::newRow("escaping entry") << 200 << zipBytes({master, evil}) << "The index archive could not be extracted: "
                                    << QStringList{"../escape.txt", "Extracted 1 file: MASTER."};
    // The end record of a ZIP archive without entries.
    QTest::newRow("empty archive") << 200 << QByteArray("PK\x05\x06") + QByteArray(18, '\0')
                                   << "The index archive could not be extracted: "
                                   << QStringList{"it holds no entry; nothing was extracted."};
    Entry twin = master;
    twin.name = "MASTEX";
    // The name is changed in the finished bytes. Both names have six letters, so the offsets in
    // the archive stay right. MASTER and master differ only in case and must count as the same
    // file.
    QTest::newRow("an entry named twice") << 200 << zipBytes({master, twin}).replace("MASTEX", "master")
                                          << "The index archive could not be extracted: "
                                          << QStringList{"it names master twice; nothing was extracted."};
    Entry data;
    data.name = "F1.DAT";
    data.data = "data";
    // F1.DAT alone is not enough, as there is no file to say what the folder contains.
    QTest::newRow("no index file") << 200 << zipBytes({data})
                                   << "The index archive could not be extracted: "
                                   << QStringList{"it holds no index file (MASTER, EMASTER or XMASTER); nothing was extracted."};
    // "sub" leads back to the folder itself, so sub/sub/sub is still the folder and the three ".."
    // climb three levels above it, while the text of the path seems to cancel out to escape.txt
    // inside. Both links must be named as refused, and the two ordinary files are still extracted.
    Entry self;
    self.name = "sub";
    self.linkTarget = ".";
    Entry around;
    around.name = "F2.DAT";
    around.linkTarget = "sub/sub/sub/../../../escape.txt";
    QTest::newRow("links out of the folder") << 200 << zipBytes({master, self, around, data})
                                             << "The index archive could not be extracted: "
                                             << QStringList{"sub -> .", "F2.DAT -> sub/sub/sub/../../../escape.txt",
                                                            "Extracted 2 files: MASTER, F1.DAT."};
}

void NseIndexTest::archiveFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QStringList, says);
    // Lies just outside the index folder, exactly where ../escape.txt leads, so an entry that got
    // out would overwrite this text.
    writeFile(dir_->path() + "/escape.txt", "outside");
    server_->route("/downloads/index.zip", HttpRoute::text(body, status));
    // The site address ends in a slash here, and the request must still arrive at
    // /downloads/index.zip.
    const NseIndexArchiveResult r = downloadIndexArchive(server_->url("/"), folder_);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.startsWith(message), qPrintable(r.message));
    for (const QString& part : says)
        QVERIFY2(r.message.contains(part), qPrintable(r.message));
    QCOMPARE(readFile(dir_->path() + "/escape.txt"), QByteArray("outside"));
    // isSymLink() is also true for a link whose target does not exist, so a broken link would be
    // noticed too.
    QVERIFY(!QFileInfo(folder_ + "/F2.DAT").isSymLink());
}

// Checks the same bytes twice: first parsed directly, for the flags and counts of each row, then
// through a whole run, for the report line and the names in the folder.
void NseIndexTest::namesWithoutAWindows1252Form()
{
    // A byte-order mark, a name of characters the data files cannot hold,
    // one with a control character, and a negative volume.
    const QByteArray day = "\xEF\xBB\xBFIndex Name,Index Date,Open Index Value,High Index Value,Low Index Value,"
                           "Closing Index Value,Volume\r\n" +
                           QString::fromUtf8("中文 Index,02-01-2024,1,2,0.5,1.5,10\r\n").toUtf8() +
                           "Tab\tName,02-01-2024,1,2,0.5,1.5,10\r\n"
                           "Nifty 50,02-01-2024,1,2,0.5,1.5,-10\r\n"
                           "Plain,02-01-2024,1,2,0.5,1.5,10\r\n";
    // The byte-order mark stands before "Index Name" and must not keep the first column from being
    // recognised.
    const NseIndexFile file = parseNseIndexFile(day);
    QVERIFY(file.valid);
    QCOMPARE(int(file.rows.size()), 3);
    // One question mark for each character that has no form in the data files, so two here.
    QCOMPARE(file.rows[0].name, QStringLiteral("?? Index"));
    QVERIFY(file.rows[0].nameReplaced);
    // The tab becomes a blank, and this counts as a replaced name as well.
    QCOMPARE(file.rows[1].name, QStringLiteral("Tab Name"));
    QVERIFY(file.rows[1].nameReplaced);
    // The third row is "Plain": "Nifty 50" with its volume of -10 was passed over and takes no
    // place in the list.
    QVERIFY(!file.rows[2].nameReplaced);
    QCOMPARE(file.namesReplaced, 2);
    QCOMPARE(file.passedOver, 1);

    env_->setToday(QDate(2024, 1, 2));
    server_->route(indexPath(QDate(2024, 1, 2)), HttpRoute::text(day));
    NseIndexRun run;
    QStringList lines;
    connect(&run, &NseIndexRun::dayImported, [&](const QDate&, const QString& l) { lines << l; });
    const NseRunResult r = test::runToEnd(run, folder_, QDate(2024, 1, 2));
    QCOMPARE(r.outcome, NseRunResult::Completed);
    // The report repeats the counts found by the parser above: three rows, one passed over, two
    // names replaced.
    QCOMPARE(lines, QStringList{"02/01/2024 Updated: 3 records, 1 row passed over (incomplete or out of range); "
                                "2 index names stored with replaced characters (no Windows-1252 form, or control "
                                "characters)."});
    const auto all = listing(folder_);
    QCOMPARE(int(all.size()), 3);
    // The folder holds the names in their replaced form, which is how they must be looked up.
    QVERIFY(all.count("?? Index") && all.count("Tab Name") && all.count("Plain"));
}

// As Q_OBJECT is used in this .cpp file, the .moc include below belongs to the program and must
// stay after the class.
QTEST_MAIN(NseIndexTest)
#include "tst_nse_index.moc"
