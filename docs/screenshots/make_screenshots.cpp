// Renders what a user sees to PNG files, the way a user gets there: the
// main window, File > Open Data / Open Chart through the open dialog, and
// Window > Tile. Run by docs/make_screenshots.sh under the offscreen
// platform:
//   quillon_screenshots FIXTURE_FOLDER OUTPUT_FOLDER
// The fixture folder is copied first; its NIKKEI 225 INDEX gets half a
// year of made-up daily records after its own two, so that the chart has
// something to show. The NSE download is shown in the middle of a run:
// a folder of ten made-up NSE securities a month behind, brought up to
// date from a server on 127.0.0.1 that takes its time over each day's file.
#include "app/MDIMain.h"
#include "common/Clock.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "app/frmAbout.h"
#include "download/frmDownload.h"
#include "download/frmDownloadNSE.h"
#include "download/frmDownloadProgress.h"
#include "download/frmNSEIndex.h"
#include "download/core/QuoteSetup.h"
#include "securities/frmAdjust.h"
#include "securities/frmSymbolLookup.h"
#include "support/LocalHttpServer.h"
#include "export/frmConvert.h"
#include "securities/frmCreateNewSymbols.h"
#include "securities/frmData.h"
#include "common/Regional.h"
#include "common/Session.h"
#include "view/frmChart.h"
#include "view/frmOpen.h"
#include "view/frmView.h"

#include <metastock/SecurityWriter.h>

#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <zip.h>

#include <cmath>
#include <cstdio>

using namespace quillon;

namespace {

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!QFile::copy(path, QDir(to).filePath(QFileInfo(path).fileName())))
            return false;
    }
    return true;
}

// A seeded walk of closes from the last stored one, weekdays only.
void addMadeUpDays(const QString& folder, const std::string& symbol, QDate from, int days, double close)
{
    metastock::SecurityWriter writer;
    writer.OpenFolder(folder.toStdString());
    writer.SelectSecurity(symbol);
    unsigned seed = 20261218;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) & 0x7fff) / 32767.0 - 0.5;   // -0.5 .. 0.5
    };
    QDate day = from;
    for (int added = 0; added < days; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        const double open = close * (1 + next() * 0.01);
        close = open * (1 + next() * 0.03 + 0.0015);
        const double high = std::max(open, close) * (1 + std::abs(next()) * 0.01);
        const double low = std::min(open, close) * (1 - std::abs(next()) * 0.01);
        const double volume = std::round(150000 + next() * 100000);
        auto cents = [](double v) { return std::round(v * 100) / 100; };
        writer.AddRecord(day.year() * 10000 + day.month() * 100 + day.day(), 0, cents(open), cents(high),
                         cents(low), cents(close), volume, 0);
        ++added;
    }
    writer.CloseSecurity();
    writer.CloseFolder();
}

// File > Open Data or Open Chart with the security of that name chosen in
// the list; waits until its records are shown.
QWidget* open(MDIMain& main, OpenAs as, const QString& name)
{
    frmOpen dialog(as, main.mdiArea(), &main);
    const QList<QTreeWidgetItem*> rows = dialog.ListView1->findItems(name, Qt::MatchExactly, 0);
    if (rows.isEmpty())
        return nullptr;
    dialog.ListView1->setCurrentItem(rows.first());
    dialog.ListView1_Click();
    dialog.Command1_Click();
    QWidget* window = dialog.lastOpened();
    (void)QTest::qWaitFor([window] {
        if (auto* view = qobject_cast<frmView*>(window))
            return !view->isLoading();
        if (auto* chart = qobject_cast<frmChart*>(window))
            return !chart->isLoading();
        return true;
    });
    QTest::qWait(100);
    return window;
}

bool save(QWidget& window, const QString& path)
{
    QTest::qWait(100);
    const bool ok = window.grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Window > Tile, as the menu runs it.
void tile(MDIMain& main)
{
    auto* menu = main.findChild<QMenu*>(QStringLiteral("mnuWindow"));
    emit menu->aboutToShow();
    if (QAction* item = menu->findChild<QAction*>(QStringLiteral("mnuTile")))
        item->trigger();
}

// Messages are kept, not shown: the windows behind them are the pictures.
class KeptPrompts : public Prompts {
public:
    QStringList messages;
    MessageAnswer message(QWidget*, const QString& text, MessageIcon, const QString&, MessageButtons) override
    {
        messages << text;
        return MessageAnswer::Ok;
    }
    QString input(QWidget*, const QString&, const QString&, const QString& defaultText, bool* ok) override
    {
        if (ok)
            *ok = true;
        return defaultText;
    }
    QString folder(QWidget*, const QString&, const QString&) override { return QString(); }
};

// A ZIP archive of one file, as bytes.
QByteArray zipOne(const QString& name, const QByteArray& data)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return {};
    zip_source_t* source = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
    if (zip_file_add(z, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
        zip_source_free(source);
    if (zip_close(z) != 0) {
        zip_discard(z);
        return {};
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QStringList kNseSymbols = {"AXISBANK", "HDFCBANK", "ICICIBANK", "INFY", "ITC",
                                 "LT",       "RELIANCE", "SBIN",      "TCS",  "WIPRO"};

// An NSE day file of the classic form: the folder's ten symbols and a few
// it does not hold.
QByteArray nseDayFile(const QDate& day, unsigned seed)
{
    QByteArray csv = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n";
    const QByteArray date = QLocale::c().toString(day, QStringLiteral("dd-MMM-yyyy")).toUpper().toLatin1();
    QStringList symbols = kNseSymbols;
    symbols << QStringLiteral("BAJFINANCE") << QStringLiteral("MARUTI") << QStringLiteral("NESTLEIND");
    for (const QString& symbol : symbols) {
        seed = seed * 1103515245u + 12345u;
        const double close = 200 + double((seed >> 16) % 3000) + double(seed % 100) / 100;
        const QByteArray c = QByteArray::number(close, 'f', 2);
        csv += symbol.toLatin1() + ",EQ," + c + "," + QByteArray::number(close * 1.01, 'f', 2) + ","
               + QByteArray::number(close * 0.99, 'f', 2) + "," + c + "," + c + "," + c + ","
               + QByteArray::number(100000 + (seed % 900000)) + ",1," + date + ",1,INE000000000,\n";
    }
    return csv;
}

// Tools > Download > NSE India on a folder a month behind, caught while it
// runs ("day N of M", the bar, the days stored so far); with `ended`, the
// same window at the end of the run as well.
bool nseRun(MDIMain& main, const QDir& out, bool ended)
{
    QTemporaryDir folder;
    {
        metastock::SecurityWriter writer;
        writer.OpenFolder(folder.path().toStdString());
        for (const QString& symbol : kNseSymbols)
            writer.CreateSecurity(symbol.toStdString(), symbol.toStdString(), 1);
        writer.CloseFolder();
    }
    const QDate last(2021, 2, 26);
    const QDate today(2021, 3, 26);
    if (!ValuesFile::write(folder.path(), last))
        return false;
    const QDate before = Clock::setToday(today);
    test::LocalHttpServer server;
    for (QDate day = last.addDays(1); day <= today; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5 || day == QDate(2021, 3, 11))
            continue;   // a weekend or a holiday answers 404: no file
        test::HttpRoute slow = test::HttpRoute::text(zipOne(
            QStringLiteral("bhav.csv"), nseDayFile(day, unsigned(day.toJulianDay()))));
        slow.delayMs = 400;
        const QLocale c = QLocale::c();
        server.route(QStringLiteral("/cm%1%2%3bhav.csv.zip")
                         .arg(c.toString(day, QStringLiteral("dd")), c.toString(day, QStringLiteral("MMM")).toUpper(),
                              c.toString(day, QStringLiteral("yyyy"))),
                     slow);
    }
    // Each day's corporate actions: a bonus of ITC announced on 1 March,
    // ex on the 5th, and a dividend; the other days list none.
    const QByteArray bcHeader = "SERIES,SYMBOL,SECURITY,RECORD_DT,BC_STRT_DT,BC_END_DT,EX_DT,ND_STRT_DT,ND_END_DT,PURPOSE\n";
    for (QDate day = last.addDays(1); day <= today; day = day.addDays(1)) {
        const QByteArray rows = day == QDate(2021, 3, 1)
            ? QByteArray("EQ,ITC,ITC Ltd,2021-03-05,,,2021-03-05,,,BONUS 1:1\n"
                         "EQ,INFY,Infosys Limited,2021-03-08,,,2021-03-08,,,INTDIV - RS 5 PER SH\n")
            : QByteArray();
        server.route(QStringLiteral("/pr/PR%1.zip").arg(day.toString(QStringLiteral("ddMMyy"))),
                     test::HttpRoute::text(zipOne(QStringLiteral("bc%1.csv").arg(day.toString(QStringLiteral("ddMMyyyy"))),
                                                  bcHeader + rows)));
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    Settings::setValue(SettingKey::NseClassicDayUrl, base + QStringLiteral("/cm{DD}{MMM}{YYYY}bhav.csv.zip"));
    Settings::setValue(SettingKey::NseActionsArchiveUrl, base + QStringLiteral("/pr/PR{DD}{MM}{YY}.zip"));
    Settings::setValue(SettingKey::NseSpacingMs, QStringLiteral("0"));

    frmDownloadNSE screen(&main);
    screen.show();
    (void)QTest::qWaitForWindowExposed(&screen);
    screen.txtDownloadDir->setText(folder.path());
    screen.cmdBeginDownload->click();
    const bool running = QTest::qWaitFor([&] { return screen.lstDownloader->count() >= 9; }, 30000);
    QTest::qWait(150);   // into the next day's wait
    bool ok = running && save(screen, out.filePath(QStringLiteral("screenshot-nse-run.png")));
    if (ended) {
        (void)QTest::qWaitFor([&] { return !screen.isRunning(); }, 30000);
        save(screen, out.filePath(QStringLiteral("screen-nse-ended.png")));
    }
    screen.close();
    Clock::setToday(before);
    return ok;
}

// A chart service answer: a few weekdays from `from` on, about `close`.
QByteArray chartAnswer(QDate from, double close)
{
    QJsonArray stamps, open, high, low, closes, volume;
    for (int added = 0; added < 5; from = from.addDays(1)) {
        if (from.dayOfWeek() > 5)
            continue;
        stamps.append(QDateTime(from, QTime(14, 30), QTimeZone(QByteArrayLiteral("UTC"))).toSecsSinceEpoch());
        open.append(close);
        high.append(close * 1.01);
        low.append(close * 0.99);
        closes.append(close * 1.002);
        volume.append(120000);
        ++added;
    }
    const QJsonObject quote{{"open", open}, {"high", high}, {"low", low}, {"close", closes}, {"volume", volume}};
    const QJsonObject meta{{"exchangeTimezoneName", "UTC"}, {"gmtoffset", 0}};
    const QJsonObject result{{"meta", meta}, {"timestamp", stamps},
                             {"indicators", QJsonObject{{"quote", QJsonArray{quote}}}}};
    const QJsonObject chart{{"result", QJsonArray{result}}, {"error", QJsonValue(QJsonValue::Null)}};
    return QJsonDocument(QJsonObject{{"chart", chart}}).toJson(QJsonDocument::Compact);
}

// Tools > Download > World Exchanges: the setup with the data folder
// ticked, then the run against a chart service on 127.0.0.1 that knows
// every security but AZM.L.
void worldExchanges(MDIMain& main, const QDir& out, const QString& folder)
{
    test::LocalHttpServer server;
    test::HttpRoute cookie = test::HttpRoute::text("");
    cookie.status = 404;
    server.route(QStringLiteral("/cookie"), cookie);
    server.route(QStringLiteral("/crumb"), test::HttpRoute::text("AbC.d/e9"));
    const QString base = server.url(QString()).toString();
    Settings::setValue(SettingKey::QuoteSource, QStringLiteral("chart"));
    Settings::setValue(SettingKey::QuoteChartHost, base);
    Settings::setValue(SettingKey::QuoteCookieUrl, server.url(QStringLiteral("/cookie")).toString());
    Settings::setValue(SettingKey::QuoteCrumbUrl, server.url(QStringLiteral("/crumb")).toString());
    Settings::setValue(SettingKey::QuoteSpacingMs, QStringLiteral("0"));
    quotes::WriteFolders({folder});

    frmDownload setup(&main);
    setup.show();
    (void)QTest::qWaitForWindowExposed(&setup);
    setup.ListView2->item(0)->setCheckState(Qt::Checked);
    save(setup, out.filePath(QStringLiteral("screen-world-setup.png")));
    setup.Command4->click();   // Download
    const QList<DownloadItem> items = setup.selectedSecurities();
    for (const DownloadItem& item : items) {
        const QString path = QStringLiteral("/v8/finance/chart/") + item.Symbol.trimmed();
        if (item.Symbol.trimmed() == QLatin1String("AZM.L"))
            server.route(path, test::HttpRoute::text(R"({"chart":{"result":null,"error":{"code":"Not Found",)"
                                                     R"("description":"No data found, symbol may be delisted"}}})",
                                                     404));
        else
            server.route(path, test::HttpRoute::text(chartAnswer(item.NextDate, 1000)));
    }
    frmDownloadProgress run(&main);
    run.setItems(items);
    run.show();
    (void)QTest::qWaitFor([&] { return run.Command1->text() == QLatin1String("&Close"); }, 20000);
    save(run, out.filePath(QStringLiteral("screen-world-run.png")));
    run.close();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: quillon_screenshots FIXTURE_FOLDER OUTPUT_FOLDER [--dialogs]\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    KeptPrompts prompts;
    setPrompts(&prompts);
    const bool dialogs = QCoreApplication::arguments().contains(QStringLiteral("--dialogs"));
    Regional::set({QStringLiteral("/"), QStringLiteral("dd/MM/yyyy"), u'.', u','});
    const QString fixture = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir data;
    if (!data.isValid() || !copyFolder(fixture, data.path())) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }
    try {
        addMadeUpDays(data.path(), ".N225", QDate(1982, 1, 6), 130, 7719.34);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot add the made-up days: %s\n", e.what());
        return 1;
    }

    MDIMain main;
    main.resize(1200, 820);
    main.show();
    (void)QTest::qWaitForWindowExposed(&main);
    Session::setDataFolder(data.path());
    bool ok = true;

    open(main, OpenAs::Datasheet, QStringLiteral("NIKKEI 225 INDEX"));
    ok = save(main, out.filePath(QStringLiteral("screenshot-datasheet.png"))) && ok;
    main.mdiArea()->closeAllSubWindows();

    auto* chart = qobject_cast<frmChart*>(open(main, OpenAs::Chart, QStringLiteral("NIKKEI 225 INDEX")));
    if (chart)
        chart->Option3->click();   // candles
    ok = save(main, out.filePath(QStringLiteral("screenshot-chart.png"))) && ok;
    main.mdiArea()->closeAllSubWindows();

    open(main, OpenAs::Datasheet, QStringLiteral("NIKKEI 225 INDEX"));
    open(main, OpenAs::Chart, QStringLiteral("NIKKEI 225 INDEX"));
    open(main, OpenAs::Datasheet, QStringLiteral("CAC 40 INDICE"));
    tile(main);
    ok = save(main, out.filePath(QStringLiteral("screenshot-tiled.png"))) && ok;
    main.mdiArea()->closeAllSubWindows();
    QTest::qWait(50);

    ok = nseRun(main, out, dialogs) && ok;

    // With --dialogs: the other screens as well (to look at, not for docs/).
    if (dialogs) {
        auto* view = qobject_cast<frmView*>(open(main, OpenAs::Datasheet, QStringLiteral("NIKKEI 225 INDEX")));
        QTimer::singleShot(300, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                save(*dialog, out.filePath(QStringLiteral("screen-record-dialog.png")));
                dialog->close();
            }
        });
        if (view)
            view->Command6_Click();
        main.mdiArea()->closeAllSubWindows();

        QDir::setCurrent(data.path());
        frmData trim(&main);
        trim.show();
        QTest::qWait(300);
        trim.FillList();
        trim.List2->setCurrentRow(3);
        trim.dtDelete->setText(QStringLiteral("01/03/1982"));
        trim.Command3_Click();
        save(trim, out.filePath(QStringLiteral("screen-adjust-data.png")));
        trim.close();

        frmCreateNewSymbols create(&main);
        create.lstSymbols->addItems({QStringLiteral("INFY.NS"), QStringLiteral("TCS.NS")});
        create.show();
        save(create, out.filePath(QStringLiteral("screen-create.png")));
        create.close();

        auto* convert = new frmConvert;
        main.mdiArea()->addSubWindow(convert)->show();
        QTest::qWait(100);
        save(main, out.filePath(QStringLiteral("screen-convert.png")));
        main.mdiArea()->closeAllSubWindows();

        frmOpen openDialog(OpenAs::Datasheet, main.mdiArea(), &main);
        openDialog.show();
        save(openDialog, out.filePath(QStringLiteral("screen-open.png")));
        openDialog.close();

        frmSymbolLookup lookup(&main);
        lookup.show();
        save(lookup, out.filePath(QStringLiteral("screen-lookup.png")));
        lookup.close();

        frmAdjust adjust(&main);
        adjust.show();
        QTest::qWait(300);
        adjust.FillList();
        if (adjust.List1->count() > 1)
            adjust.List1->setCurrentRow(1);
        save(adjust, out.filePath(QStringLiteral("screen-adjust-symbol.png")));
        adjust.close();

        frmNSEIndex index(&main);
        index.show();
        save(index, out.filePath(QStringLiteral("screen-nse-index.png")));
        index.close();

        worldExchanges(main, out, data.path());

        frmAbout about(&main);
        about.show();
        save(about, out.filePath(QStringLiteral("screen-about.png")));
        about.close();
    }
    return ok && chart ? 0 : 1;
}
