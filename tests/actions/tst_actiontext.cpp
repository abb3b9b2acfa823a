// The wording of actions: the exchange's purpose texts in both forms and
// the ratios a user types, each to a factor, "not applied" or "by hand".
#include "actions/core/ActionText.h"

#include <QtTest>

using namespace quillon::actions;

Q_DECLARE_METATYPE(quillon::actions::ActionVerdict)

class TestActionText : public QObject {
    Q_OBJECT
private slots:
    void purposes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ActionVerdict>("verdict");
        QTest::addColumn<double>("factor");
        const auto apply = ActionVerdict::Apply;
        const auto no = ActionVerdict::NotApplied;
        const auto hand = ActionVerdict::ByHand;
        // The archive's abbreviations.
        QTest::newRow("fvsplt") << "FVSPLT FRM RS 10 TO RS 5" << apply << 2.0;
        QTest::newRow("fvsplt re") << "FVSPLT FRM RE 1 TO RE 0.50" << apply << 2.0;
        QTest::newRow("fv split no spaces") << "FV SPLT FRMRS10TORS2" << apply << 5.0;
        QTest::newRow("fvsplt rs.") << "FVSPLT FRM RS.10 TO RS.1" << apply << 10.0;
        QTest::newRow("bonus") << "BONUS 1:1" << apply << 2.0;
        QTest::newRow("bonus 3:2") << "BONUS 3:2" << apply << 2.5;
        QTest::newRow("bonus no space") << "BONUS1:2" << apply << 1.5;
        QTest::newRow("bonus and split") << "BONUS 1:1 AND FVSPLT FRM RS 10 TO RS 2" << apply << 10.0;
        QTest::newRow("split then bonus") << "FV SPLIT FROM RS 2 TO RE 1 / BONUS 1:1" << apply << 4.0;
        QTest::newRow("bonus with dividend") << "INT DIV RS 5 / BONUS 1:2" << apply << 1.5;
        QTest::newRow("consolidation") << "CONSOLIDATION FRM RE 1 TO RS 10" << apply << 0.1;
        QTest::newRow("rights") << "RIGHTS 45:301@PRM RS 290" << no << 1.0;
        QTest::newRow("cap red") << "CAP RED" << no << 1.0;
        QTest::newRow("dividend") << "DIVIDEND - RS 8 PER SHARE" << no << 1.0;
        QTest::newRow("int div") << "INT DIV-RS3.50 PER SH" << no << 1.0;
        QTest::newRow("agm") << "AGM" << no << 1.0;
        QTest::newRow("empty") << "" << no << 1.0;
        QTest::newRow("bonus debentures") << "BONUS DEB 1:1" << no << 1.0;
        QTest::newRow("bonus pref") << "BONUS PREF SHARES 1:5" << no << 1.0;
        QTest::newRow("bonus ncrps") << "BONUS NCRPS 1:1" << no << 1.0;
        QTest::newRow("bonus dvr") << "BONUS DVR 1:10" << no << 1.0;
        QTest::newRow("demerger") << "DEMERGER" << hand << 1.0;
        QTest::newRow("split without values") << "FVSPLT" << hand << 1.0;
        // The site's long forms.
        QTest::newRow("long split") << "Face Value Split (Sub-Division) - From Rs 10/- Per Share To Rs 2/- Per Share"
                                    << apply << 5.0;
        QTest::newRow("long split re") << "Face Value Split (Sub-Division) - From Re 1/- Per Share To Re 0.10/- Per Share"
                                       << apply << 10.0;
        QTest::newRow("long split rs.") << "Face Value Split (Sub-Division) - From Rs.5/- Per Share To Re.1/- Per Share"
                                        << apply << 5.0;
        QTest::newRow("long bonus") << "Bonus 1:1" << apply << 2.0;
        QTest::newRow("long bonus 2:1") << "Bonus 2:1" << apply << 3.0;
        QTest::newRow("long consolidation") << "Consolidation Of Shares From Rs 2/- Per Share To Rs 10/- Per Share"
                                            << apply << 0.2;
        QTest::newRow("long dividend") << "Interim Dividend - Rs 10 Per Share" << no << 1.0;
        QTest::newRow("long rights") << "Rights 1:5 @ Premium Rs 190/-" << no << 1.0;
        QTest::newRow("long demerger") << "Demerger" << hand << 1.0;
        QTest::newRow("long capital reduction") << "Capital Reduction" << no << 1.0;
    }
    void purposes()
    {
        QFETCH(QString, text);
        QFETCH(ActionVerdict, verdict);
        QFETCH(double, factor);
        const ActionReading r = readPurpose(text);
        QCOMPARE(r.verdict, verdict);
        QCOMPARE(r.factor, factor);
        QVERIFY(!r.what.isEmpty());
    }

    void typed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<double>("factor");
        QTest::newRow("1:1 bonus") << "1:1 bonus" << true << 2.0;
        QTest::newRow("bonus 1:2") << "bonus 1:2" << true << 1.5;
        QTest::newRow("split 10 to 2") << "split 10 to 2" << true << 5.0;
        QTest::newRow("consolidation") << "consolidation 1 to 10" << true << 0.1;
        QTest::newRow("factor") << "2" << true << 2.0;
        QTest::newRow("factor word") << "factor 0.5" << true << 0.5;
        QTest::newRow("exchange form") << "FVSPLT FRM RS 10 TO RS 5" << true << 2.0;
        QTest::newRow("zero") << "0" << false << 1.0;
        QTest::newRow("too large") << "5000" << false << 1.0;
        QTest::newRow("negative") << "-2" << false << 1.0;
        QTest::newRow("words") << "half" << false << 1.0;
        QTest::newRow("rights") << "rights 1:5" << false << 1.0;
    }
    void typed()
    {
        QFETCH(QString, text);
        QFETCH(bool, applies);
        QFETCH(double, factor);
        const ActionReading r = readTypedRatio(text);
        QCOMPARE(r.verdict == ActionVerdict::Apply, applies);
        QCOMPARE(r.factor, factor);
    }
};

QTEST_GUILESS_MAIN(TestActionText)
#include "tst_actiontext.moc"
