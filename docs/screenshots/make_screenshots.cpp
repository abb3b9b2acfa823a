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
// With --dialogs every other screen is written too (screen-*.png), each in
// a state that shows what it does: the BSE run on a folder of both
// exchanges and the BSE index run at their ends, Adjust for Stock Split
// with a split typed over a journal entry, Create New Symbols with the
// exchange's equity list on it; the Tab order of each is printed beside.
// Every download is served from 127.0.0.1; the holiday list and the
// corporate-action addresses are emptied, so nothing reaches a real site.
#include "app/MDIMain.h"
#include "common/Clock.h"
#include "common/Dates.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "actions/frmStockSplit.h"
#include "app/frmAbout.h"
#include "download/core/BseUpdate.h"
#include "download/frmDownloadBSE.h"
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
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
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
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <zip.h>

#include <cmath>
#include <cstdio>

using namespace quillon;

namespace {

// Copies the files directly in `from`; subfolders are not entered. QFile::copy does not overwrite,
// so a name already in `to` fails, and the first failure ends the copy with the earlier files left
// in place. A folder without files counts as success.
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
    // A fixed seed gives the same walk, and so the same chart, on each run.
    unsigned seed = 20261218;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) & 0x7fff) / 32767.0 - 0.5;   // -0.5 .. 0.5
    };
    QDate day = from;
    // `added` moves on only when a record is written, so `days` counts weekdays: 130 from
    // Wednesday 6 January 1982 end on Tuesday 6 July, 26 weeks on.
    for (int added = 0; added < days; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        // The open lies within 0.5 % of the previous close. The close then moves between -1.35 %
        // and +1.65 % from the open (0.03 times ±0.5, plus 0.0015), which gives the walk a slight
        // upward drift.
        const double open = close * (1 + next() * 0.01);
        close = open * (1 + next() * 0.03 + 0.0015);
        // High and low start from the larger and smaller of open and close and move outward by up
        // to 0.5 %, so the record's range holds both prices.
        const double high = std::max(open, close) * (1 + std::abs(next()) * 0.01);
        const double low = std::min(open, close) * (1 - std::abs(next()) * 0.01);
        const double volume = std::round(150000 + next() * 100000);
        // Rounding is for the stored values only; `close` goes into the next day unrounded.
        auto cents = [](double v) { return std::round(v * 100) / 100; };
        // The date is passed as one number: 6 January 1982 becomes 19820106.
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
    // The dialog is not shown: its handlers are called directly, in the order a user would set
    // them off, selecting the row before confirming. It is gone when the function returns, while
    // the window it opened is still in use by the caller.
    frmOpen dialog(as, main.mdiArea(), &main);
    const QList<QTreeWidgetItem*> rows = dialog.ListView1->findItems(name, Qt::MatchExactly, 0);
    if (rows.isEmpty())
        return nullptr;
    dialog.ListView1->setCurrentItem(rows.first());
    dialog.ListView1_Click();
    dialog.Command1_Click();
    QWidget* window = dialog.lastOpened();
    (void)QTest::qWaitFor([window] {
        // Only views and charts report loading; another kind of window, or none, ends the wait at
        // once. The wait's result is dropped, so after Qt's default five seconds the window is
        // returned as it stands.
        if (auto* view = qobject_cast<frmView*>(window))
            return !view->isLoading();
        if (auto* chart = qobject_cast<frmChart*>(window))
            return !chart->isLoading();
        return true;
    });
    QTest::qWait(100);
    return window;
}

// The controls Tab goes through, in turn, by object name (the class for
// one without), so a screen's order can be read beside its picture.
QString tabOrder(QWidget& window)
{
    QStringList names;
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || !window.isAncestorOf(w))
            continue;
        if (w->objectName() == QLatin1String("qt_spinbox_lineedit"))
            continue;   // a date box's own line
        names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return names.join(QStringLiteral(", "));
}

bool save(QWidget& window, const QString& path)
{
    QTest::qWait(100);
    std::printf("tab order of %s: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(tabOrder(window)));
    const bool ok = window.grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Window > Tile, as the menu runs it.
void tile(MDIMain& main)
{
    auto* menu = main.findChild<QMenu*>(QStringLiteral("mnuWindow"));
    // The menu is not popped up here, so the signal is sent by hand for whatever prepares the
    // menu's entries on opening. The item is looked up afterwards, since it may exist only from
    // then on.
    emit menu->aboutToShow();
    if (QAction* item = menu->findChild<QAction*>(QStringLiteral("mnuTile")))
        item->trigger();
}

// Messages are kept, not shown: the windows behind them are the pictures.
// An input is answered from `inputs` in turn, then with its proposal.
class KeptPrompts : public Prompts {
public:
    QStringList messages;
    QStringList inputs;
    MessageAnswer message(QWidget*, const QString& text, MessageIcon, const QString&, MessageButtons) override
    {
        messages << text;
        return MessageAnswer::Ok;
    }
    QString input(QWidget*, const QString&, const QString&, const QString& defaultText, bool* ok) override
    {
        if (ok)
            *ok = true;
        return inputs.isEmpty() ? defaultText : inputs.takeFirst();
    }
    QString folder(QWidget*, const QString&, const QString&) override { return QString(); }
};

// A ZIP archive of one file, as bytes.
QByteArray zipOne(const QString& name, const QByteArray& data)
{
    // Removed with its contents when the function returns, so the archive is read back into memory
    // before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return {};
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only in zip_close,
    // so `data` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
    // A successful add hands the source over to the archive; only after a failed one must it be
    // freed here.
    if (zip_file_add(z, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
        zip_source_free(source);
    // A failed zip_close leaves the archive handle open, so it still has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        return {};
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Used twice: nseRun creates a security for each name, and nseDayFile lists each name in every
// day's file, so the rows find their securities.
const QStringList kNseSymbols = {"AXISBANK", "HDFCBANK", "ICICIBANK", "INFY", "ITC",
                                 "LT",       "RELIANCE", "SBIN",      "TCS",  "WIPRO"};

// An NSE day file of the classic form: the folder's ten symbols and a few
// it does not hold.
QByteArray nseDayFile(const QDate& day, unsigned seed)
{
    QByteArray csv = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n";
    // The C locale keeps the month name English on every machine: 1 March 2021 gives 01-MAR-2021.
    // The date must be the day asked for, since the update passes over rows of another date.
    const QByteArray date = QLocale::c().toString(day, QStringLiteral("dd-MMM-yyyy")).toUpper().toLatin1();
    QStringList symbols = kNseSymbols;
    symbols << QStringLiteral("BAJFINANCE") << QStringLiteral("MARUTI") << QStringLiteral("NESTLEIND");
    for (const QString& symbol : symbols) {
        seed = seed * 1103515245u + 12345u;
        // Gives 200.00 to 3199.99: a whole part of 200 to 3199 and 0 to 99 hundredths. The price
        // serves as open, close, last and previous close, with high and low 1 % to either side.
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
    // The arrays run in parallel: entry n of each price list and of the volumes belongs to entry n
    // of the time stamps, so a skipped weekend day must add to none of them.
    QJsonArray stamps, open, high, low, closes, volume;
    for (int added = 0; added < 5; from = from.addDays(1)) {
        if (from.dayOfWeek() > 5)
            continue;
        // With the UTC zone and offset 0 given in `meta`, a stamp of 14:30 UTC falls on the same
        // date for the reader.
        stamps.append(QDateTime(from, QTime(14, 30), QTimeZone(QByteArrayLiteral("UTC"))).toSecsSinceEpoch());
        // For a `close` of 1000 each day has open 1000, high 1010, low 990 and close 1002.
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
    // Success is a filled result with a null error, the reverse of the answer worldExchanges
    // serves for AZM.L.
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
    // The folder list is written before the setup window is made, because the window's first entry
    // is ticked below.
    quotes::WriteFolders({folder});

    frmDownload setup(&main);
    setup.show();
    (void)QTest::qWaitForWindowExposed(&setup);
    setup.ListView2->item(0)->setCheckState(Qt::Checked);
    save(setup, out.filePath(QStringLiteral("screen-world-setup.png")));
    setup.Command4->click();   // Download
    const QList<DownloadItem> items = setup.selectedSecurities();
    // The routes can only be set now: each path holds a chosen symbol, and each answer starts at
    // that security's NextDate. Symbols are trimmed so that padding does not get into the path.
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
    // No separate start call follows: setting the items and showing the window is enough.
    run.setItems(items);
    run.show();
    (void)QTest::qWaitFor([&] { return run.Command1->text() == QLatin1String("&Close"); }, 20000);
    // The button turning to Close is taken as the end of the run; after 20 seconds without it the
    // window is saved as it is.
    save(run, out.filePath(QStringLiteral("screen-world-run.png")));
    run.close();
}

// One record a weekday from `from` to `to` of a seeded walk about `close`;
// from `exDate` on the prices are divided by `factor` (an action the
// folder has not been adjusted for) and the volume multiplied by it.
void addWalk(metastock::SecurityWriter& writer, const std::string& symbol, QDate from, QDate to, double close,
             unsigned seed, QDate exDate = QDate(), double factor = 1)
{
    writer.SelectSecurity(symbol);
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) & 0x7fff) / 32767.0 - 0.5;   // -0.5 .. 0.5
    };
    auto cents = [](double v) { return std::round(v * 100) / 100; };
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        const double open = close * (1 + next() * 0.01);
        close = open * (1 + next() * 0.02);
        const double high = std::max(open, close) * (1 + std::abs(next()) * 0.01);
        const double low = std::min(open, close) * (1 - std::abs(next()) * 0.01);
        double volume = std::round(400000 + next() * 300000);
        const double f = exDate.isValid() && day >= exDate ? factor : 1;
        volume *= f;
        writer.AddRecord(dateNumber(day), 0, cents(open / f), cents(high / f), cents(low / f), cents(close / f),
                         volume, 0);
    }
}

// A route for a path, answered after delayMs.
test::HttpRoute slowText(const QByteArray& body, int delayMs)
{
    test::HttpRoute route = test::HttpRoute::text(body);
    route.delayMs = delayMs;
    return route;
}

// A BSE equity day file of the newer form: the folder's ten tickers and a
// few it does not hold.
QByteArray bseDayFile(const QDate& day, unsigned seed)
{
    QByteArray csv =
        "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,XpryDt,FininstrmActlXpryDt,StrkPric,"
        "OptnTp,FinInstrmNm,OpnPric,HghPric,LwPric,ClsPric,LastPric,PrvsClsgPric,UndrlygPric,SttlmPric,OpnIntrst,"
        "ChngInOpnIntrst,TtlTradgVol,TtlTrfVal,TtlNbOfTxsExctd,SsnId,NewBrdLotQty,Rmks,Rsvd1,Rsvd2,Rsvd3,Rsvd4\n";
    const QByteArray date = day.toString(Qt::ISODate).toLatin1();
    QStringList symbols = kNseSymbols;
    symbols << QStringLiteral("BAJFINANCE") << QStringLiteral("MARUTI") << QStringLiteral("NESTLEIND");
    int code = 500100;
    for (const QString& symbol : symbols) {
        seed = seed * 1103515245u + 12345u;
        const double close = 200 + double((seed >> 16) % 3000) + double(seed % 100) / 100;
        const QByteArray c = QByteArray::number(close, 'f', 2);
        csv += date + ',' + date + ",CM,BSE,STK," + QByteArray::number(code++) + ",INE000000000,"
               + symbol.toLatin1() + ",A ,,,,," + symbol.toLatin1() + " LTD.," + c + ','
               + QByteArray::number(close * 1.01, 'f', 2) + ',' + QByteArray::number(close * 0.99, 'f', 2) + ','
               + c + ',' + c + ',' + c + ",," + c + ",,," + QByteArray::number(10000 + (seed % 90000))
               + ",1000000.00,1234,F1,1,,,,,\n";
    }
    return csv;
}

// Tools > Download > BSE India on a folder of both exchanges (the tick box
// ticked): the NSE run has brought it up to date, and its BSE date is a
// week behind. NSE's file lacked WIPRO on one day and ITC and SBIN on
// another: BSE's rows fill those, and NSE's stand on the other days. The
// week holds a holiday. Shown at the end of the run.
void bseRun(MDIMain& main, const QDir& out)
{
    QTemporaryDir folder;
    const QList<QDate> days = {QDate(2025, 8, 12), QDate(2025, 8, 13), QDate(2025, 8, 14), QDate(2025, 8, 18),
                               QDate(2025, 8, 19)};
    {
        metastock::SecurityWriter writer;
        writer.OpenFolder(folder.path().toStdString());
        for (const QString& symbol : kNseSymbols)
            writer.CreateSecurity(symbol.toStdString(), symbol.toStdString(), 1);
        unsigned seed = 7;
        for (const QString& symbol : kNseSymbols) {
            writer.SelectSecurity(symbol.toStdString());
            for (const QDate& day : days) {
                if ((day == days[1] && symbol == QLatin1String("WIPRO"))
                    || (day == days[3] && (symbol == QLatin1String("ITC") || symbol == QLatin1String("SBIN"))))
                    continue;   // not in NSE's file of that day
                seed = seed * 1103515245u + 12345u;
                const double close = 200 + double((seed >> 16) % 3000);
                writer.AddRecord(dateNumber(day), 0, close, close * 1.01, close * 0.99, close, 150000, 0);
            }
        }
        writer.CloseFolder();
    }
    if (!ValuesFile::write(folder.path(), days.last()) || !writeBseCombinedUpTo(folder.path(), QDate(2025, 8, 11)))
        return;
    const QDate before = Clock::setToday(days.last());
    test::LocalHttpServer server;
    for (const QDate& day : days)
        server.route(QStringLiteral("/BhavCopy_BSE_CM_0_0_0_%1_F_0000.CSV").arg(day.toString(QStringLiteral("yyyyMMdd"))),
                     slowText(bseDayFile(day, unsigned(day.toJulianDay())), 200));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    Settings::setValue(SettingKey::BseDayUrl, base + QStringLiteral("/BhavCopy_BSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.CSV"));
    Settings::setValue(SettingKey::BseOldDayUrls, base + QStringLiteral("/EQ{DD}{MM}{YY}_CSV.ZIP"));
    Settings::setValue(SettingKey::BseSpacingMs, QStringLiteral("0"));

    frmDownloadBSE screen(&main);
    screen.show();
    (void)QTest::qWaitForWindowExposed(&screen);
    screen.txtDownloadDir->setText(folder.path());
    screen.cmdBeginDownload->click();
    if (QTest::qWaitFor([&] { return !screen.isRunning(); }, 30000))
        save(screen, out.filePath(QStringLiteral("screen-bse-run.png")));
    screen.close();
    Clock::setToday(before);
}

// A day of BSE's index archive: a few indices about their levels.
QByteArray bseIndexDay(const QDate& day)
{
    const QList<QPair<QString, double>> indices = {
        {QStringLiteral("BSE SENSEX"), 80600}, {QStringLiteral("BSE 100"), 25700},
        {QStringLiteral("BSE 200"), 11100},    {QStringLiteral("BSE 500"), 35400},
        {QStringLiteral("BSE MidCap"), 44900}, {QStringLiteral("BSE SmallCap"), 52100},
        {QStringLiteral("BSE BANKEX"), 62300}};
    unsigned seed = unsigned(day.toJulianDay());
    QJsonArray rows;
    for (const auto& [name, level] : indices) {
        seed = seed * 1103515245u + 12345u;
        const double close = level * (1 + (double((seed >> 16) % 400) - 200) / 10000);
        auto text = [](double v) { return QLocale::c().toString(v, 'f', 2); };
        rows.append(QJsonObject{{"I_name", name},
                                {"date", day.toString(Qt::ISODate) + QStringLiteral("T00:00:00")},
                                {"I_open", text(close * 0.998)},
                                {"I_high", text(close * 1.004)},
                                {"I_low", text(close * 0.994)},
                                {"I_close", text(close)}});
    }
    return QJsonDocument(QJsonObject{{"Table", rows}}).toJson(QJsonDocument::Compact);
}

// Tools > Download > BSE India Index into an empty index folder: the first
// day is asked (answered 11/08/2025), then a week of the index archive
// from a server on 127.0.0.1, a holiday in it. Shown at the end of the run.
void bseIndexRun(MDIMain& main, const QDir& out, KeptPrompts& prompts)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("bse-index"));
    const QDate before = Clock::setToday(QDate(2025, 8, 19));
    test::LocalHttpServer server;
    for (QDate day(2025, 8, 11); day <= Clock::today(); day = day.addDays(1))
        if (day.dayOfWeek() <= 5 && day != QDate(2025, 8, 15))
            server.route(QStringLiteral("/index/%1.json").arg(day.toString(QStringLiteral("yyyyMMdd"))),
                         slowText(bseIndexDay(day), 150));
    Settings::setValue(SettingKey::BseIndexUrl,
                       QStringLiteral("http://127.0.0.1:%1/index/{YYYY}{MM}{DD}.json").arg(server.port()));
    Settings::setValue(SettingKey::BseSpacingMs, QStringLiteral("0"));

    frmBSEIndex screen(&main);
    screen.show();
    (void)QTest::qWaitForWindowExposed(&screen);
    screen.txtDownloadDir->setText(folder);
    prompts.inputs = {QStringLiteral("11/08/2025")};
    screen.cmdBeginDownload->click();
    if (QTest::qWaitFor([&] { return !screen.isRunning(); }, 30000))
        save(screen, out.filePath(QStringLiteral("screen-bse-index.png")));
    prompts.inputs.clear();
    screen.close();
    Clock::setToday(before);
}

// Tools > Adjust for Stock Split on a folder of three securities whose
// history has not been adjusted: RELIANCE's 1:1 bonus is applied first (the
// journal's entry), then TCS is picked with a split of 10 to 2 typed, its
// before/after table filled and Apply offered.
void stockSplit(MDIMain& main, const QDir& out)
{
    QTemporaryDir folder;
    {
        metastock::SecurityWriter writer;
        writer.OpenFolder(folder.path().toStdString());
        writer.CreateSecurity("INFY", "INFOSYS LTD", 1);
        writer.CreateSecurity("RELIANCE", "RELIANCE INDUSTRIES", 1);
        writer.CreateSecurity("TCS", "TATA CONSULTANCY", 1);
        const QDate from(2024, 9, 2), to(2024, 11, 29);
        addWalk(writer, "INFY", from, to, 1850, 11);
        addWalk(writer, "RELIANCE", from, to, 2950, 12, QDate(2024, 10, 28), 2);
        addWalk(writer, "TCS", from, to, 4200, 13, QDate(2024, 11, 18), 5);
        writer.CloseFolder();
    }
    frmStockSplit screen(&main, folder.path());
    screen.show();
    (void)QTest::qWaitForWindowExposed(&screen);
    QTest::qWait(300);   // the folder tree reads the folders above the start
    auto* list = screen.findChild<QListWidget*>(QStringLiteral("lstSplit"));
    auto* exDate = screen.findChild<QDateEdit*>(QStringLiteral("dteExDate"));
    auto* ratio = screen.findChild<QLineEdit*>(QStringLiteral("txtRatio"));
    auto* apply = screen.findChild<QPushButton*>(QStringLiteral("cmdApply"));
    if (!list || !exDate || !ratio || !apply)
        return;
    auto pick = [&](const QString& name) {
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchStartsWith);
        if (!items.isEmpty())
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
    };
    pick(QStringLiteral("RELIANCE"));
    exDate->setDate(QDate(2024, 10, 28));
    ratio->setText(QStringLiteral("1:1 bonus"));
    apply->click();
    pick(QStringLiteral("TATA"));
    exDate->setDate(QDate(2024, 11, 18));
    ratio->clear();
    QTest::keyClicks(ratio, QStringLiteral("split 10 to 2"));
    save(screen, out.filePath(QStringLiteral("screen-stock-split.png")));
    screen.close();
}

// File > New Symbols with "NSE Listed Equities" clicked: the exchange's
// equity list, served from 127.0.0.1, fills the list but for the symbols
// the folder holds already and the series not asked for.
void createListed(MDIMain& main, const QDir& out)
{
    QTemporaryDir folder;
    {
        metastock::SecurityWriter writer;
        writer.OpenFolder(folder.path().toStdString());
        writer.CreateSecurity("INFY", "INFOSYS LTD", 1);
        writer.CreateSecurity("TCS", "TATA CONSULTANCY", 1);
        writer.CloseFolder();
    }
    const QList<QPair<QByteArray, QByteArray>> listed = {
        {"20MICRONS", "20 Microns Limited"},        {"3MINDIA", "3M India Limited"},
        {"AARTIIND", "Aarti Industries Limited"},   {"ABB", "ABB India Limited"},
        {"ACC", "ACC Limited"},                     {"ADANIPORTS", "Adani Ports and Special Economic Zone Limited"},
        {"ASIANPAINT", "Asian Paints Limited"},     {"AXISBANK", "Axis Bank Limited"},
        {"BAJFINANCE", "Bajaj Finance Limited"},    {"BHARTIARTL", "Bharti Airtel Limited"},
        {"HDFCBANK", "HDFC Bank Limited"},          {"INFY", "Infosys Limited"},
        {"ITC", "ITC Limited"},                     {"RELIANCE", "Reliance Industries Limited"},
        {"TCS", "Tata Consultancy Services Limited"}};
    QByteArray csv = "SYMBOL,NAME OF COMPANY, SERIES, DATE OF LISTING, PAID UP VALUE, MARKET LOT, ISIN NUMBER, FACE VALUE\n";
    int n = 1;
    for (const auto& [symbol, name] : listed)
        csv += symbol + ',' + name + ",EQ,01-JAN-2001,10,1,INE" + QByteArray::number(100000 + n++) + "A01011,10\n";
    csv += "SMALLCO,Small Company Limited,BE,06-OCT-2008,10,1,INE999B01011,10\n";
    test::LocalHttpServer server;
    server.route(QStringLiteral("/EQUITY_L.csv"), slowText(csv, 100));
    Settings::setValue(SettingKey::NseEquityListUrl, server.url(QStringLiteral("/EQUITY_L.csv")).toString());

    Session::setDataFolder(folder.path());
    frmCreateNewSymbols create(&main, [] {});   // Yahoo Lookup offered, as from the menu
    create.show();
    (void)QTest::qWaitForWindowExposed(&create);
    create.cmdListed->click();
    if (QTest::qWaitFor([&] { return create.cmdListed->isEnabled(); }, 10000))
        save(create, out.filePath(QStringLiteral("screen-create-listed.png")));
    create.close();
}

// The addresses a screen here could reach on its own, besides those each
// picture points at its server: the holiday list and the corporate
// actions are asked for by no one.
void offTheNet()
{
    Settings::setValue(SettingKey::NseHolidayUrl, QString());
    Settings::setValue(SettingKey::NseActionsArchiveUrl, QString());
    Settings::setValue(SettingKey::NseActionsApiUrl, QString());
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
    offTheNet();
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

        frmCreateNewSymbols create(&main, [] {});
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
        bseRun(main, out);
        bseIndexRun(main, out, prompts);
        stockSplit(main, out);
        createListed(main, out);
        Session::setDataFolder(data.path());

        frmAbout about(&main);
        about.show();
        save(about, out.filePath(QStringLiteral("screen-about.png")));
        about.close();
    }
    return ok && chart ? 0 : 1;
}
