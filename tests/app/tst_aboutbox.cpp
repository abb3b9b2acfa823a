// The About box and the placement rule CenterOnScreen.
#include "common/ui/CenterOnScreen.h"
#include "common/ui/OpenUrl.h"
#include "app/frmAbout.h"

#include "common/Settings.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace quillon;

namespace {

// Gives the top-left offset that centres size in the primary screen's available area, without the
// area's own origin; a caller placing a top-level window adds area.topLeft(). The halves are cut
// to whole pixels: an area 1920 wide and a size of 301 give 809.5, so 809.
QPoint centred(const QSize& size)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return QPoint(int((float(area.width()) - float(size.width())) / 2.0f),
                  int((float(area.height()) - float(size.height())) / 2.0f));
}

// The link's state shows in its palette, so the tests read the WindowText colour there instead of
// sampling pixels.
QColor linkColour(const frmAbout& box)
{
    return box.link()->palette().color(QPalette::WindowText);
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    void showsNameAndVersion()
    {
        // Declared before the box, so the temporary settings are still there when the box is
        // destroyed.
        test::TempSettings settings;
        frmAbout box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QStringList lines;
        for (QLabel* label : box.findChildren<QLabel*>())
            lines << label->text();
        QVERIFY(lines.contains(QStringLiteral("Version 6  Revision 01")));
        QVERIFY(lines.contains(QStringLiteral("Quillon")));
        QVERIFY(lines.contains(Settings::value(SettingKey::MakerUrl)));
        // Fixed size, placed by the rule when it loads.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Measured on the frame, not the client area, so a title bar and borders count towards the
        // centring.
        QCOMPARE(box.frameGeometry().topLeft(), area.topLeft() + centred(box.frameGeometry().size()));
    }

    void okAndEscapeClose_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("OK") << false;
        QTest::newRow("Escape") << true;
    }

    void okAndEscapeClose()
    {
        QFETCH(bool, escape);
        frmAbout box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (escape) {
            QTest::keyClick(&box, Qt::Key_Escape);
        } else {
            auto* ok = box.findChild<QPushButton*>(QStringLiteral("cmdOK"));
            QCOMPARE(ok->text(), QStringLiteral("OK"));
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        // Both ways of closing end in this one check; a box that ignored the key or the click
        // would still be visible.
        QVERIFY(!box.isVisible());
    }

    void linkColoursAndClick()
    {
        test::TestEnvironment env;
        // Stored before the box is built, because the label is expected to hold this address as
        // soon as it is shown.
        Settings::setValue(SettingKey::MakerUrl, QStringLiteral("https://maker.example"));

        frmAbout box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.link()->text(), QStringLiteral("https://maker.example"));
        QCOMPARE(linkColour(box), QColor(Qt::blue));

        // The enter event is built by hand and sent straight to the link, so the colour change
        // does not hang on where the real pointer is.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), box.link()->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(box.link(), &enter);
        QCOMPARE(linkColour(box), QColor(Qt::red));

        QWidget* panel = box.findChild<QWidget*>(QStringLiteral("Panel"));
        QTest::mouseMove(panel, QPoint(3, 3));
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), panel->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
        QCOMPARE(linkColour(box), QColor(Qt::blue));

        QTest::mouseClick(box.link(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(env.openedUrls, QStringList{"https://maker.example"});
    }

    void centreOnScreen()
    {
        QWidget window;
        // The odd width leaves half a pixel over, so the cut to whole pixels is tested too.
        window.resize(301, 200);
        CenterOnScreen(&window);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.pos(), area.topLeft() + centred(window.frameGeometry().size()));

        // Inside the main window the same values apply, relative to it.
        QMdiArea mdi;
        mdi.resize(1200, 900);
        QMdiSubWindow* child = mdi.addSubWindow(new QWidget);
        child->resize(250, 151);
        CenterOnScreen(child);
        // The size of the area, 1200 by 900, plays no part: on a 1920 by 1080 screen area the
        // child goes to (835, 464), not to (475, 374).
        QCOMPARE(child->pos(), centred(QSize(250, 151)));
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
