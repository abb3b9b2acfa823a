// The datasheet's logic without a window: cell texts, the record table
// model, the load with its progress and cancel, the resize rule.
#include "DataFolder.h"
#include "support/TestSettings.h"
#include "view/core/DatasheetLayout.h"
#include "view/core/RecordTableModel.h"
#include "view/core/RecordText.h"
#include "view/core/SecurityLoad.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillon;
using quillon::test::DataFolder;
using quillon::test::RegionalGuard;
using quillon::test::regional;

namespace {

// Records the progress calls; cancels at a given step.
class FakeProgress final : public LoadProgress {
public:
    // Holds each call as text in the order it came, so a test can compare the whole sequence at
    // once. StepIt is left out and only counted, which keeps the list the same length however many
    // records are loaded.
    QStringList calls;
    int steps = 0;
    // The count starts at 0 and only grows, so -1 never matches and the load runs to its end.
    int cancelAtStep = -1;

    void Show() override { calls << "Show"; }
    void Hide() override { calls << "Hide"; }
    void SetTitle(const QString& t) override { calls << "SetTitle " + t; }
    void SetMessage(const QString& m) override { calls << "SetMessage " + m; }
    void SetRange(int32_t a, int32_t b) override { calls << QStringLiteral("SetRange %1 %2").arg(a).arg(b); }
    void SetStep(int32_t s) override { calls << QStringLiteral("SetStep %1").arg(s); }
    void StepIt() override { ++steps; }
    // True only while the count stands at exactly cancelAtStep, so a load that did not ask between
    // two steps would miss the cancel.
    bool IsCancelled() override { return steps == cancelAtStep; }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row. The moc include at the end is needed because a
// Q_OBJECT class is declared in a .cpp file.
class TestViewCore : public QObject {
    Q_OBJECT

private slots:
    void priceText_data()
    {
        // Column names and types must match the QFETCH lines of the test, as they are looked up by
        // name at run time.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 79.97 << "." << "79.97";
        QTest::newRow("padded") << 12.5 << "." << "12.50";
        QTest::newRow("whole") << 1308.0 << "." << "1308.00";
        QTest::newRow("rounded down") << 28.5818 << "." << "28.58";
        // 0.125 is exact in binary, so this is a true tie: rounding halves to even would give
        // 0.12.
        QTest::newRow("half away from zero") << 0.125 << "." << "0.13";
        // The double nearest to 1.005 lies slightly below it, so rounding the binary value would
        // give 1.00. Only rounding the decimal digits gives 1.01.
        QTest::newRow("decimal half") << 1.005 << "." << "1.01";
        QTest::newRow("carry") << 9.999 << "." << "10.00";
        QTest::newRow("below one") << 0.5 << "." << "0.50";
        QTest::newRow("no grouping") << 1234567.891 << "." << "1234567.89";
        QTest::newRow("negative") << -3.456 << "." << "-3.46";
        // The sign goes when the rounded digits are all zero: no "-0.00".
        QTest::newRow("negative to zero") << -0.001 << "." << "0.00";
        QTest::newRow("zero") << 0.0 << "." << "0.00";
        QTest::newRow("comma") << 79.97 << "," << "79,97";
        QTest::newRow("comma whole") << 7.0 << "," << "7,00";
    }

    void priceText()
    {
        QFETCH(double, value);
        QFETCH(QString, decimal);
        QFETCH(QString, text);
        QCOMPARE(PriceText(value, decimal.at(0)), text);
    }

    // The datasheet's prices: never less precise than the stored value.
    void storedPriceText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 10.0 << "." << "10.00";
        QTest::newRow("one decimal") << 12.5 << "." << "12.50";
        QTest::newRow("three decimals") << 0.043 << "." << "0.043";
        // Widening 0.043f to double brings in stray digits far beyond the sixth decimal. Rounding
        // at six gives 0.043000, and the spare zeros are then dropped.
        QTest::newRow("a float's value") << double(0.043f) << "." << "0.043";
        QTest::newRow("six decimals") << 1.234567 << "." << "1.234567";
        QTest::newRow("rounded at six") << 1.2345675 << "." << "1.234568";
        // Rounding at six carries into the whole part, giving 10.000000, of which the two decimals
        // that are the minimum remain.
        QTest::newRow("carry at six") << 9.9999999 << "." << "10.00";
        QTest::newRow("negative") << -0.125 << "." << "-0.125";
        QTest::newRow("tiny negative") << -0.0000001 << "." << "0.00";
        QTest::newRow("comma") << 14.125 << "," << "14,125";
    }

    void storedPriceText()
    {
        QFETCH(double, value);
        QFETCH(QString, decimal);
        QFETCH(QString, text);
        QCOMPARE(StoredPriceText(value, decimal.at(0)), text);
    }

    void generalAndPeriodicity()
    {
        QCOMPARE(GeneralNumberText(12.5, u'.'), "12.5");
        QCOMPARE(GeneralNumberText(12.5, u','), "12,5");
        QCOMPARE(GeneralNumberText(1713, u'.'), "1713");
        QCOMPARE(GeneralNumberText(0.0001, u'.'), "0.0001");
        QCOMPARE(PeriodicityText(1), "Daily");
        QCOMPARE(PeriodicityText(2), "Weekly");
        QCOMPARE(PeriodicityText(3), "Monthly");
        QCOMPARE(PeriodicityText(4), "4");
        QCOMPARE(PeriodicityText(0), "0");
        QCOMPARE(PeriodicityText(-7), "-7");
        QCOMPARE(DateKey(19970923), "19970923");
    }

    // Cells as shown: dates by DateText's rule, prices fixed, volume in the
    // general form; a changed row in the general form throughout.
    void modelCells()
    {
        // The model is handed no separator or date format, so the slashes and commas expected
        // below come from these regional settings.
        RegionalGuard guard(regional("/", "dd/MM/yyyy", u','));
        RecordTableModel model;
        std::vector<metastock::Record> records(2);
        records[0] = {.date = 20200102, .open = 10, .high = 11.255, .low = 9, .close = 10.5, .volume = 1000};
        records[1] = {.date = 20200103, .open = 10.5, .high = 12, .low = 10, .close = 11.25, .volume = 2500.5};
        model.setRecords(records);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 6);
        const QStringList headings{"Date", "Open", "High", "Low", "Close", "Volume"};
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headings[c]);
            // The mask drops any vertical flag, so only left or right is compared.
            const auto align = model.data(model.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
            QCOMPARE(align & Qt::AlignHorizontal_Mask, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        }
        // Reads the model afresh on each call, so the same helper serves before and after the
        // change and the removal.
        auto row = [&](int r) {
            QStringList cells;
            for (int c = 0; c < 6; ++c)
                cells << model.data(model.index(r, c)).toString();
            return cells;
        };
        QCOMPARE(row(0), (QStringList{"02/01/2020", "10,00", "11,255", "9,00", "10,50", "1000"}));
        QCOMPARE(row(1), (QStringList{"03/01/2020", "10,50", "12,00", "10,00", "11,25", "2500,5"}));

        // Attached after setRecords, so only signals from the change are counted: one for the
        // whole row, not one per cell.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.changeValues(1, 12.5, 13, 12, 12.75, 300);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(row(1), (QStringList{"03/01/2020", "12,5", "13", "12", "12,75", "300"}));
        QCOMPARE(row(0), (QStringList{"02/01/2020", "10,00", "11,255", "9,00", "10,50", "1000"}));
        QCOMPARE(model.rowOfDate(20200103), 1);
        QCOMPARE(model.rowOfDate(20200104), -1);

        // The changed row moves from index 1 to 0, so its mark must move too. A mark kept by the
        // old index would show "12,50" here.
        model.removeRecord(0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(row(0).first(), "03/01/2020");
        QCOMPARE(row(0).at(1), "12,5");  // the change stays with its row
    }

    void loadReadsEveryRecord()
    {
        DataFolder folder;
        folder.add("ABC", "Alpha", test::fiveBars(), 2);
        FakeProgress progress;
        // The blanks around the path and the symbol must be trimmed, or neither would be found.
        const SecurityLoadResult r = LoadSecurity("  " + folder.path() + " ", " ABC ", progress);
        QVERIFY2(r.ok(), qPrintable(r.status.error()));
        QCOMPARE(r.records.size(), size_t(5));
        QCOMPARE(*r.firstDate, 20200102);
        QCOMPARE(*r.periodicity, 2);
        QCOMPARE(*r.lastDateShown, 20200108);
        QCOMPARE(progress.steps, 5);
        // The exact list also shows that Hide is not called when a load runs to its end, unlike a
        // cancelled one.
        QCOMPARE(progress.calls, (QStringList{"Show", "SetRange 0 5", "SetStep 1",
                                              "SetMessage Read Security data...", "SetTitle Progress...."}));
    }

    // A cancel keeps the records up to the one it came after; the Last Date
    // box keeps the header date. A stop (a closing window) ends it the same way.
    void loadCancelled_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("cancel") << false;
        QTest::newRow("window closing") << true;
    }

    void loadCancelled()
    {
        QFETCH(bool, byStop);
        DataFolder folder;
        folder.add("ABC", "Alpha", test::fiveBars());
        FakeProgress progress;
        // Stays empty in the cancel row, so LoadSecurity has to check it before calling it.
        std::function<bool()> stop;
        if (byStop)
            stop = [&progress] { return progress.steps == 3; };
        else
            progress.cancelAtStep = 3;
        const SecurityLoadResult r = LoadSecurity(folder.path(), "ABC", progress, stop);
        QVERIFY(r.cancelled);
        // A cancel is not a failure: it is told by its own flag, with no error text.
        QVERIFY(r.status.error().isEmpty());
        QCOMPARE(r.records.size(), size_t(3));
        QCOMPARE(r.records.back().date, 20200106);
        // The last record kept is dated 20200106, yet the date shown is 20200102: a partial load
        // must not replace it.
        QCOMPARE(*r.lastDateShown, 20200102);
        QCOMPARE(progress.calls.last(), "Hide");
    }

    void loadFails_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("missingFolder");
        QTest::addColumn<bool>("headerRead");
        // The header is read before the lack of records is noticed, so firstDate is set although
        // the load fails.
        QTest::newRow("no records") << "EMPTY" << false << true;
        QTest::newRow("unknown symbol") << "NOPE" << false << false;
        QTest::newRow("no folder") << "ABC" << true << false;
    }

    void loadFails()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, missingFolder);
        QFETCH(bool, headerRead);
        DataFolder folder;
        folder.add("ABC", "Alpha", test::fiveBars());
        folder.add("EMPTY", "Nothing", {});
        FakeProgress progress;
        const SecurityLoadResult r =
            LoadSecurity(missingFolder ? folder.path() + "/missing" : folder.path(), symbol, progress);
        QVERIFY(!r.ok());
        QVERIFY(!r.cancelled);
        QVERIFY(!r.status.error().isEmpty());
        QVERIFY(r.records.empty());
        QCOMPARE(r.firstDate.has_value(), headerRead);
    }

    void layout()
    {
        // Twips: a 9000 x 6000 window, a 7000 x 2000 frame.
        const DatasheetLayout l = datasheetLayout(QSize(9000, 6000), QSize(7000, 2000));
        // The frame's left edge is 50 short of the exact centre, (9000 - 7000) / 2 = 1000.
        QCOMPARE(l.frame, QRect(950, 0, 7000, 2000));
        // The table starts at the frame's bottom edge, 2000, and is 9000 - 130 wide and 6000 -
        // 2000 - 400 high.
        QCOMPARE(l.table, QRect(0, 2000, 8870, 3600));
    }
};

// Starts a QCoreApplication only, so nothing tested here may need a QGuiApplication, such as fonts
// or pixmaps.
QTEST_GUILESS_MAIN(TestViewCore)
#include "tst_viewcore.moc"
