// The CSV export: the convert window driven as a user drives it, the record
// lines under regional settings, safe file names, failures, and the
// command line's export.
#include "CliCommands.h"
#include "export/core/CsvExport.h"
#include "export/frmConvert.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <metastock/Record.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sstream>

using namespace quillon;
using quillon::test::PromptKind;

namespace {

// One day of a test security. The date is a number in the form yyyymmdd, so 20240102 comes out in
// the export as 02/01/2024.
struct Row {
    int32_t date;
    double open, high, low, close, volume;
};

// Writes one security through the library's own writer, so the exporter reads a real data folder.
// Repeated calls on the same folder add to it, and an empty row list leaves a security that is
// listed but has no records, which the EMPTY cases rely on.
void addSecurity(const QString& folder, const std::string& symbol, const QList<Row>& rows)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity(symbol, symbol, 1);
    for (const Row& r : rows)
        w.AddRecord(r.date, 0, r.open, r.high, r.low, r.close, r.volume, 0);
    // The security is closed before its folder, the reverse of how they were opened, and both
    // before the function returns, since the next call or a reader opens the same folder again.
    w.CloseSecurity();
    w.CloseFolder();
}

// A file that cannot be opened gives a marker text instead of an empty array. An empty data.csv is
// a valid result of a merge with nothing ticked, so a missing file must not compare equal to it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// Two rows that mix whole and fractional values, so the expected lines show 12.5 and 13 without
// padding zeros. The tests that count lines or records depend on there being two rows here and one
// in kBbb.
const QList<Row> kAaa{{20240102, 12.5, 13, 12, 12.5, 1000}, {20240103, 12.75, 13.25, 12.25, 13, 2500}};
const QList<Row> kBbb{{20240105, 100, 101, 99, 100.5, 7}};

// Gives each test its own prompts, data folder and destination, so nothing carries over between
// tests. Tests create it before the window, which means the window is destroyed first, while the
// prompts and folders still exist.
class Fixture {
public:
    // The members are built before this body runs, so the data folder already exists. The order of
    // the calls is the order in which the tests expect the symbols in the window's list: AAA, BBB,
    // EMPTY.
    Fixture()
    {
        addSecurity(data.path(), "AAA", kAaa);
        addSecurity(data.path(), "BBB", kBbb);
        addSecurity(data.path(), "EMPTY", {});
    }
    // Picks the folders through the pickers and ticks the rows.
    void choose(frmConvert& w, const QStringList& ticked, bool merge)
    {
        // The answer has to be in place before the click, because the click opens the picker and
        // takes it. One answer serves one picker; a picker without an answer counts as cancelled.
        env.prompts.answerFolder(data.path());
        w.cmdFolder->click();
        env.prompts.answerFolder(dest.path());
        w.cmdDestination->click();
        // Runs after the data folder was picked, since that fills the list. Both states are set,
        // so a row ticked by an earlier call and not named now is unticked.
        for (int i = 0; i < w.List1->count(); ++i)
            w.List1->item(i)->setCheckState(ticked.contains(w.List1->item(i)->text()) ? Qt::Checked
                                                                                      : Qt::Unchecked);
        w.chkMerge->setChecked(merge);
        // Drops the two picker calls made above, so a test finds the first prompt of the
        // conversion itself at index 0.
        env.prompts.clear();
    }
    QString out(const QString& name) const { return QDir(dest.path()).filePath(name); }

    // Declared first, so it is built before the temporary folders and destroyed after them.
    test::TestEnvironment env;
    QTemporaryDir data, dest;
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// is not a test: it fills the table for the slot of the same name, which then runs once for each
// row, so the two names must stay in step.
class TestExport : public QObject {
    Q_OBJECT

private slots:
    void window()
    {
        Fixture f;
        frmConvert w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Convert To CSV File"));
        QCOMPARE(w.chkMerge->text(), QStringLiteral("Merge Output to One Single CSV file"));
        QVERIFY(!w.chkMerge->isChecked());
        f.env.prompts.answerFolder(f.data.path());
        w.cmdFolder->click();
        QCOMPARE(f.env.prompts.calls.front().text, QStringLiteral("Select the Data Folder"));
        QStringList rows;
        for (int i = 0; i < w.List1->count(); ++i) {
            rows << w.List1->item(i)->text();
            QCOMPARE(w.List1->item(i)->checkState(), Qt::Unchecked);
        }
        // An exact comparison, so it holds the order of the list as well as its content, and shows
        // that a security without records is offered too.
        QCOMPARE(rows, (QStringList{"AAA", "BBB", "EMPTY"}));
        // A cancelled picker empties the box and keeps the list.
        w.cmdFolder->click();
        QCOMPARE(w.txtDataFolder->text(), QString());
        QCOMPARE(w.List1->count(), 3);
    }

    // Select All / Select None tick and untick every symbol, in the list's
    // order, and come after the list in Tab order; Close closes the window
    // with its frame in the main window.
    void selectAllNoneAndClose()
    {
        Fixture f;
        QMdiArea area;
        // The area must be visible, because a child of a hidden parent reports itself as not
        // visible. The Tab search below skips such widgets and would find no stop at all.
        area.show();
        auto* w = new frmConvert;
        // The area wraps the window in a frame that it owns and that is deleted on closing, which
        // is why the window is made with new and not on the stack. The QPointer turns null when
        // the frame is destroyed.
        QPointer<QMdiSubWindow> frame = area.addSubWindow(w);
        frame->show();
        f.env.prompts.answerFolder(f.data.path());
        w->cmdFolder->click();
        // Gives each row as its text with a plus or minus, such as AAA+, so a single comparison
        // checks both the order and the tick of every row.
        auto ticks = [w] {
            QStringList out;
            for (int i = 0; i < w->List1->count(); ++i)
                out << w->List1->item(i)->text() + (w->List1->item(i)->checkState() == Qt::Checked ? "+" : "-");
            return out;
        };
        // Tab goes from the list to its two buttons, then to the bottom row.
        auto nextTabStop = [](QWidget* from) {
            // The focus chain is a ring of all widgets in the window, including labels and hidden
            // ones that Tab never stops at. The loop walks on until it meets a visible widget that
            // accepts Tab focus.
            QWidget* next = from->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible())
                next = next->nextInFocusChain();
            return next;
        };
        QCOMPARE(nextTabStop(w->List1), w->cmdSelectAll);
        QCOMPARE(nextTabStop(w->cmdSelectAll), w->cmdSelectNone);
        QCOMPARE(nextTabStop(w->cmdSelectNone), w->chkMerge);
        QTest::mouseClick(w->cmdSelectAll, Qt::LeftButton);
        QCOMPARE(ticks(), (QStringList{"AAA+", "BBB+", "EMPTY+"}));
        QTest::mouseClick(w->cmdSelectNone, Qt::LeftButton);
        QCOMPARE(ticks(), (QStringList{"AAA-", "BBB-", "EMPTY-"}));
        QTest::mouseClick(w->cmdClose, Qt::LeftButton);
        // The frame is deleted later from the event loop, not inside the click, so this waits and
        // processes events until the pointer is null. From here on w points to a deleted window
        // and must not be used.
        QTRY_VERIFY(frame.isNull());
        QVERIFY(area.subWindowList().isEmpty());
    }

    void emptyFolderTexts()
    {
        Fixture f;
        frmConvert w;
        // Both boxes are empty here, yet only the data folder is reported, so it is checked first.
        // The message is followed by the picker for that folder; as no answer is waiting, the
        // picker is cancelled and the run ends after two prompts.
        w.cmdConvert->click();
        QCOMPARE(f.env.prompts.messageTexts(), QStringList{"Data Folder is empty"});
        QCOMPARE(f.env.prompts.calls.size(), 2);
        QCOMPARE(f.env.prompts.calls[1].kind, PromptKind::Folder);
        QCOMPARE(f.env.prompts.calls[1].text, QStringLiteral("Select the Data Folder"));

        f.env.prompts.clear();
        f.env.prompts.answerFolder(f.data.path());
        w.cmdFolder->click();
        // Removes the picker call just made, so that index 1 below is again the picker that
        // follows the message.
        f.env.prompts.clear();
        w.cmdConvert->click();
        QCOMPARE(f.env.prompts.messageTexts(), QStringList{"Destination folder is empty"});
        QCOMPARE(f.env.prompts.calls[1].text, QStringLiteral("Select the Destination Folder"));
        QVERIFY(QDir(f.dest.path()).isEmpty());
    }

    // Each entry in contents belongs to the file at the same index in files. The files must be
    // listed in the name order that QDir gives, because the test compares the whole listing.
    void conversions_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArrayList>("contents");
        // A merge creates its one file even when nothing is ticked, and leaves it empty without a
        // header. The same choice without a merge, in the next row, creates no file at all, and
        // both still report completion.
        QTest::newRow("none ticked, merged") << QStringList{} << true << QStringList{"data.csv"}
                                             << QByteArrayList{""};
        QTest::newRow("none ticked") << QStringList{} << false << QStringList{} << QByteArrayList{};
        // A security without records still gets its file, holding just the header line. Separate
        // files have no Symbol column, since the file name tells them apart.
        QTest::newRow("per security")
            << QStringList{"AAA", "EMPTY"} << false << QStringList{"AAA.csv", "EMPTY.csv"}
            << QByteArrayList{"Date,Open,High,Low,Close,Volume\r\n"
                              "02/01/2024,12.5,13,12,12.5,1000\r\n"
                              "03/01/2024,12.75,13.25,12.25,13,2500\r\n",
                              "Date,Open,High,Low,Close,Volume\r\n"};
        // In a merge the header is written again before each security, not once at the top, and
        // each line starts with the symbol. Anything that reads data.csv has to expect header
        // lines in the middle.
        QTest::newRow("two merged")
            << QStringList{"AAA", "BBB"} << true << QStringList{"data.csv"}
            << QByteArrayList{"Symbol,Date,Open,High,Low,Close,Volume\r\n"
                              "AAA,02/01/2024,12.5,13,12,12.5,1000\r\n"
                              "AAA,03/01/2024,12.75,13.25,12.25,13,2500\r\n"
                              "Symbol,Date,Open,High,Low,Close,Volume\r\n"
                              "BBB,05/01/2024,100,101,99,100.5,7\r\n"};
    }
    void conversions()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, merge);
        QFETCH(QStringList, files);
        QFETCH(QByteArrayList, contents);
        Fixture f;
        frmConvert w;
        f.choose(w, ticked, merge);
        w.cmdConvert->click();
        QCOMPARE(f.env.prompts.messageTexts(), QStringList{"Conversion Completed."});
        QCOMPARE(f.env.prompts.calls.front().icon, MessageIcon::Information);
        // Compares the full listing instead of looking for the expected names, so a leftover
        // temporary file in the destination fails the test too.
        QCOMPARE(QDir(f.dest.path()).entryList(QDir::Files), files);
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(readAll(f.out(files[i])), contents[i]);
    }

    void sameExportTwiceReplaces()
    {
        Fixture f;
        frmConvert w;
        QFile old(f.out("AAA.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The earlier file is longer than the export and holds nothing but x, so the check on the
        // opening bytes below shows that the export replaced it from the start.
        old.write(QByteArray(10000, 'x'));
        old.close();
        f.choose(w, {"AAA"}, false);
        w.cmdConvert->click();
        w.cmdConvert->click();
        QCOMPARE(f.env.prompts.messageTexts(), (QStringList{"Conversion Completed.", "Conversion Completed."}));
        QVERIFY(readAll(f.out("AAA.csv")).startsWith("Date,Open,High,Low,Close,Volume\r\n02/01/2024,"));
        // Three line ends are the header and the two rows of AAA. Had the second run appended to
        // the first, there would be six.
        QCOMPARE(readAll(f.out("AAA.csv")).count('\n'), 3);
    }

    // Fields that hold the separator are quoted; the rest stay as they are.
    void recordLines_data()
    {
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("dateSeparator");
        QTest::addColumn<int>("date");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("point") << QChar(u'.') << "/" << 20240102 << QByteArray("02/01/2024,12.5,13,-0.25,0.001,1000\r\n");
        QTest::newRow("date of 0") << QChar(u'.') << "/" << 0 << QByteArray("N/A,12.5,13,-0.25,0.001,1000\r\n");
        // The field separator stays a comma even when the decimal sign is one, so 12.5 becomes
        // "12,5" in quotes. The 13 next to it has no comma and stays bare.
        QTest::newRow("comma decimal")
            << QChar(u',') << "." << 20240102 << QByteArray("02.01.2024,\"12,5\",13,\"-0,25\",\"0,001\",1000\r\n");
        QTest::newRow("comma in the date")
            << QChar(u'.') << "," << 20240102 << QByteArray("\"02,01,2024\",12.5,13,-0.25,0.001,1000\r\n");
    }
    void recordLines()
    {
        QFETCH(QChar, decimal);
        QFETCH(QString, dateSeparator);
        QFETCH(int, date);
        QFETCH(QByteArray, line);
        // The pattern is put together from the separator under test, so a comma gives dd,MM,yyyy.
        // The last value is whichever of point and comma is not the decimal sign, so the two never
        // clash.
        RegionalSettings r{dateSeparator, QStringLiteral("dd") + dateSeparator + "MM" + dateSeparator + "yyyy",
                           decimal, decimal == u',' ? QChar(u'.') : QChar(u',')};
        exporter::CsvRecordFormat format(r);
        metastock::Record rec;
        rec.date = date;
        rec.open = 12.5;
        rec.high = 13;
        rec.low = -0.25;
        rec.close = 0.001;
        rec.volume = 1000;
        QByteArray out;
        // The empty second argument stands where a merge passes the symbol; with it, the line
        // starts at the date and has no leading comma.
        format.appendRecord(out, {}, rec);
        format.appendRecord(out, {}, rec);   // the second from the kept texts
        // The line is expected twice because appendRecord adds to the buffer and leaves what is
        // already there.
        QCOMPARE(out, line + line);
    }

    // The regional order and separator, and always four digits of the year:
    // a short date of two ("M/d/yy") would make 1925 read back as 2025.
    void fourDigitYears_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("date");
        QTest::addColumn<QByteArray>("text");
        // Only the year is widened. Month and day keep the single letter of the pattern, so
        // 19250102 gives 1/2/1925 and not 01/02/1925.
        QTest::newRow("en_US M/d/yy") << "M/d/yy" << "/" << 19250102 << QByteArray("1/2/1925");
        QTest::newRow("en_US, 2099") << "M/d/yy" << "/" << 20991231 << QByteArray("12/31/2099");
        QTest::newRow("de_DE dd.MM.yy") << "dd.MM.yy" << "." << 19250102 << QByteArray("02.01.1925");
        QTest::newRow("year first yy/MM/dd") << "yy/MM/dd" << "/" << 19000105 << QByteArray("1900/01/05");
        QTest::newRow("four already") << "dd/MM/yyyy" << "/" << 19250102 << QByteArray("02/01/1925");
    }
    void fourDigitYears()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, separator);
        QFETCH(int, date);
        QFETCH(QByteArray, text);
        exporter::CsvRecordFormat format(RegionalSettings{separator, pattern, QChar(u'.'), QChar(u',')});
        // Only the date is set, so the five zeros in the expected line come from the default
        // values of the record.
        metastock::Record rec;
        rec.date = date;
        QByteArray out;
        format.appendRecord(out, {}, rec);
        QCOMPARE(out, text + ",0,0,0,0,0\r\n");
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("whole") << 1713.0 << QByteArray("1713");
        // The value is too large for 32 bits and must be written out in full, without an exponent.
        QTest::newRow("big volume") << 6.0e9 << QByteArray("6000000000");
        // In binary the sum is slightly more than 0.3 and shows as 0.30000000000000004 at 17
        // digits. Rounded to 15 significant digits it is 0.3, which is what the file should hold.
        QTest::newRow("15 digits") << 0.1 + 0.2 << QByteArray("0.3");
        // A plain conversion of this value gives -0, so the sign has to be dropped.
        QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        exporter::CsvRecordFormat format(RegionalSettings{"/", "dd/MM/yyyy", u'.', u','});
        QCOMPARE(format.numberText(value), text);
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "INFY.NS" << "INFY.NS";
        QTest::newRow("slash") << "A/B" << "A_B";
        // Only the slash is replaced. Once it is gone the two dots are an ordinary start of a
        // name; in the next row the dots are the whole name, which would mean the parent folder,
        // so they are replaced as well.
        QTest::newRow("parent") << "../X" << ".._X";
        QTest::newRow("dots") << ".." << "__";
        QTest::newRow("empty") << "" << "_";
        // Each refused character becomes one underscore and runs are not joined: the six after the
        // d, from the question mark to the tab, give six underscores.
        QTest::newRow("refused") << "a\\b:c*d?\"<>|\t" << "a_b_c_d______";
        QTest::newRow("index") << "^NSEI" << "^NSEI";
    }
    void safeFileNames()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, name);
        QCOMPARE(exporter::SafeFileName(symbol), name);
    }

    // A symbol with a slash writes inside the destination; a symbol that
    // makes the same name as one before it gets a name of its own.
    void symbolsWithSlashes()
    {
        test::TestEnvironment env;
        QTemporaryDir data, dest;
        addSecurity(data.path(), "A/B", kBbb);
        addSecurity(data.path(), "A_B", kAaa);
        addSecurity(data.path(), "..", kBbb);
        metastock::SecurityReader reader;
        // The order of the symbols decides who gets the plain name. A/B comes first and takes
        // A_B.csv, A_B then finds that name taken and gets A_B~2.csv, and the two dots become
        // __.csv.
        const Outcome<exporter::ExportSummary> r =
            exporter::ExportToCsv(reader, {data.path(), dest.path(), false, {"A/B", "A_B", ".."}});
        QVERIFY2(r.has_value(), qPrintable(r.error()));
        QStringList files = QDir(dest.path()).entryList(QDir::Files);
        // QDir sorts without regard to case, which can place an underscore before a letter.
        // Sorting again by character code puts the A names ahead of __.csv, as the expected list
        // has them.
        files.sort();
        QCOMPARE(files, (QStringList{"A_B.csv", "A_B~2.csv", "__.csv"}));
        // The two securities hold different days, so the dates prove which one went into which
        // file: 5 January belongs to A/B and 2 January to A_B.
        QVERIFY(readAll(QDir(dest.path()).filePath("A_B.csv")).contains("05/01/2024,100,"));
        QVERIFY(readAll(QDir(dest.path()).filePath("A_B~2.csv")).contains("02/01/2024,12.5,"));
        QCOMPARE(r->files.size(), 3);
        // One record each from A/B and the two dots, plus two from A_B, makes 4.
        QCOMPARE(r->records, qint64(2 * kBbb.size() + kAaa.size()));
    }

    // A failure is shown, stops the run, and keeps the files completed
    // before it; of the file being written nothing is left.
    void failures()
    {
        Fixture f;
        frmConvert w;
        f.choose(w, {"AAA", "BBB", "EMPTY"}, false);
        // BBB's data file goes missing after the list was filled.
        metastock::SecurityReader reader;
        // The test knows the symbol but not the name of its data file, so it looks that up in the
        // folder's own listing.
        reader.OpenFolder(f.data.path().toStdString());
        QString bbbFile;
        for (const auto& s : reader.ListSecurities())
            if (s.symbol == "BBB")
                bbbFile = QString::fromStdString(s.fileName);
        // Closed before the removal, because on Windows a file that is still open may refuse to be
        // deleted.
        reader.CloseFolder();
        QVERIFY(QFile::remove(QDir(f.data.path()).filePath(bbbFile)));
        w.cmdConvert->click();
        QCOMPARE(f.env.prompts.calls.size(), 1);
        QCOMPARE(f.env.prompts.calls[0].icon, MessageIcon::Critical);
        QVERIFY(f.env.prompts.calls[0].text != QStringLiteral("Conversion Completed."));
        // AAA was finished before the failure and stays. BBB left no partial file, and EMPTY, next
        // in the order, was never started, or its header-only file would be here.
        QCOMPARE(QDir(f.dest.path()).entryList(QDir::Files), QStringList{"AAA.csv"});

        // A destination that cannot be written.
        f.env.prompts.clear();
        // The parent folder does not exist, so no file can be created there. BBB's data file is
        // still missing as well; that the message is about saving shows that the output fails
        // before BBB is reached.
        w.txtDestination->setText(f.out("missing/deeper"));
        w.chkMerge->setChecked(true);
        w.cmdConvert->click();
        QCOMPARE(f.env.prompts.calls.size(), 1);
        QVERIFY2(f.env.prompts.calls[0].text.startsWith(QStringLiteral("Cannot save the file")),
                 qPrintable(f.env.prompts.calls[0].text));

        // A folder that cannot be opened: the list stays.
        f.env.prompts.clear();
        // The destination holds only AAA.csv and no securities, so opening it as a data folder
        // fails.
        f.env.prompts.answerFolder(f.dest.path());
        w.cmdFolder->click();
        // Only messages are counted, because the picker that was answered is recorded among the
        // calls too.
        QCOMPARE(f.env.prompts.callsOf(PromptKind::Message).size(), 1);
        QCOMPARE(w.List1->count(), 3);
    }

    // A folder another program wrote, merged: every record as an
    // independent reading of the files gives it.
    void realFolder()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/equis_small/MASTER");
        const QString folder = test::fixturePath("metastock/equis_small");
        test::TestEnvironment env;
        QTemporaryDir dest;
        metastock::SecurityReader reader;
        // The symbols are passed on in the order the folder lists them, and the merged file keeps
        // it. That is why AZM.L stands before .N225 in the expected text; a sorted list would
        // break the comparison.
        const QStringList symbols = exporter::ListSymbols(reader, folder).value();
        const Outcome<exporter::ExportSummary> r = exporter::ExportToCsv(reader, {folder, dest.path(), true, symbols});
        QVERIFY2(r.has_value(), qPrintable(r.error()));
        QCOMPARE(readAll(QDir(dest.path()).filePath("data.csv")),
                 QByteArray("Symbol,Date,Open,High,Low,Close,Volume\r\n"
                            ".DJX,23/09/1997,79.97,80.04,79.29,79.7,0\r\n"
                            "Symbol,Date,Open,High,Low,Close,Volume\r\n"
                            ".FCHI,19/08/1988,1308.62,1308.62,1308.62,1308.62,0\r\n"
                            ".FCHI,22/08/1988,1308.13,1308.13,1308.13,1308.13,0\r\n"
                            "Symbol,Date,Open,High,Low,Close,Volume\r\n"
                            "AZM.L,31/12/1996,28.5818,28.5818,28.5818,28.5818,0\r\n"
                            "Symbol,Date,Open,High,Low,Close,Volume\r\n"
                            ".N225,04/01/1982,7718.84,7718.84,7718.84,7718.84,0\r\n"
                            ".N225,05/01/1982,7719.34,7719.34,7719.34,7719.34,0\r\n"));
    }

    void commandLine()
    {
        test::TestEnvironment env;
        QTemporaryDir data, dest;
        addSecurity(data.path(), "AAA", kAaa);
        addSecurity(data.path(), "BBB", kBbb);
        std::ostringstream out, err;
        // With no symbols named, all securities in the folder are exported, hence the two header
        // lines in the merged file.
        QCOMPARE(cli::Run({"export", data.path().toStdString(), dest.path().toStdString(), "--merge"}, out, err),
                 cli::kExitOk);
        QCOMPARE(out.str(), std::string("Conversion Completed.\n"));
        const QByteArray merged = readAll(QDir(dest.path()).filePath("data.csv"));
        QCOMPARE(merged.count("Symbol,Date,Open,High,Low,Close,Volume\r\n"), 2);
        QVERIFY(merged.contains("BBB,05/01/2024,100,101,99,100.5,7\r\n"));

        // New streams for each run, so that text from an earlier run cannot satisfy a later check.
        std::ostringstream out2, err2;
        // Naming a symbol limits the export to it, and without --merge it goes to a file of its
        // own with no Symbol column.
        QCOMPARE(cli::Run({"export", data.path().toStdString(), dest.path().toStdString(), "BBB"}, out2, err2),
                 cli::kExitOk);
        QCOMPARE(readAll(QDir(dest.path()).filePath("BBB.csv")),
                 QByteArray("Date,Open,High,Low,Close,Volume\r\n05/01/2024,100,101,99,100.5,7\r\n"));
        QVERIFY(!QFile::exists(QDir(dest.path()).filePath("AAA.csv")));

        std::ostringstream out3, err3;
        // A missing destination is a usage error, while an unknown symbol, below, is a failed run
        // that explains itself on the error stream. Scripts can tell the two apart by the exit
        // code.
        QCOMPARE(cli::Run({"export", data.path().toStdString()}, out3, err3), cli::kExitUsage);
        std::ostringstream out4, err4;
        QCOMPARE(cli::Run({"export", data.path().toStdString(), dest.path().toStdString(), "NOPE"}, out4, err4),
                 cli::kExitFailed);
        QVERIFY(!err4.str().empty());
    }
};

// This main creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
