// The user guide and the Help window: every page renders with its links and
// pictures in place; Help Contents, F1 and Check for Updates as a user meets
// them.
#include "HelpWindow.h"
#include "app/MDIMain.h"
#include "app/frmAbout.h"
#include "view/frmChart.h"
#include "view/frmView.h"

#include "common/Settings.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace quillon;

namespace {

const QString kGuide = QStringLiteral(QUILLON_SOURCE_DIR "/docs/guide");

QString shownPage()
{
    HelpWindow* help = HelpWindow::instance();
    return help && help->isVisible() ? help->currentPage() : QString();
}

void closeHelp()
{
    if (HelpWindow* help = HelpWindow::instance()) {
        help->close();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Clicks the link whose text is text in the page shown, as a user does.
bool clickLink(QTextBrowser* browser, const QString& text)
{
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.text() != text)
                continue;
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position() + 1);
            browser->ensureCursorVisible();
            const QPoint at = browser->cursorRect(cursor).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
            return true;
        }
    return false;
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnvironment> env;

private slots:
    void initTestCase() { HelpWindow::setGuideFolder(kGuide); }
    void init() { env = std::make_unique<test::TestEnvironment>(); }
    void cleanup()
    {
        closeHelp();
        env.reset();
    }

    // Each page renders with a title; its links lead to pages of the guide
    // (it is read without a network) and its pictures are there.
    void pagesRender_data()
    {
        QTest::addColumn<QString>("page");
        const QStringList pages = QDir(kGuide).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        QVERIFY(pages.size() >= 12);
        for (const QString& page : pages)
            QTest::newRow(qPrintable(page)) << page;
    }

    void pagesRender()
    {
        QFETCH(QString, page);
        HelpWindow window;
        window.openPage(page);
        QCOMPARE(window.currentPage(), page);
        QTextDocument* doc = window.browser()->document();
        QCOMPARE(doc->begin().blockFormat().headingLevel(), 1);
        QVERIFY(!doc->begin().text().isEmpty());

        QStringList broken;
        int links = 0;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) {
                    // As the window loads it: relative to the page shown.
                    const QString name = format.toImageFormat().name();
                    const QVariant loaded = window.browser()->loadResource(QTextDocument::ImageResource, QUrl(name));
                    QImage image;
                    if (loaded.canConvert<QImage>())
                        image = loaded.value<QImage>();
                    if (image.isNull())
                        image.loadFromData(loaded.toByteArray());
                    if (image.isNull())
                        broken << QStringLiteral("picture ") + name;
                }
                if (format.isAnchor()) {
                    ++links;
                    const QUrl url(format.anchorHref());
                    if (!url.isRelative() || !url.path().endsWith(QLatin1String(".md"))
                        || !QFileInfo(QDir(kGuide).filePath(url.path())).isFile())
                        broken << QStringLiteral("link ") + format.anchorHref();
                }
            }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(", ")));
        QVERIFY2(links > 0, "a page without a way on");  // every page leads back to the contents
    }

    // The contents reach every page.
    void contentsReachEveryPage()
    {
        QStringList files = QDir(kGuide).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        QStringList reached = HelpWindow::pages();
        QCOMPARE(reached.first(), QStringLiteral("index.md"));
        files.sort();
        reached.sort();
        QCOMPARE(reached, files);
    }

    // Help Contents shows the contents page; links, Back and Forward move
    // between pages; a missing page says so.
    void helpContentsAndLinks()
    {
        MDIMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.command(QStringLiteral("mnuHelpContents"))->trigger();
        QCOMPARE(shownPage(), QStringLiteral("index.md"));
        QVERIFY(env->openedUrls.isEmpty());

        HelpWindow* help = HelpWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        auto* back = help->findChild<QToolButton*>(QStringLiteral("cmdBack"));
        auto* forward = help->findChild<QToolButton*>(QStringLiteral("cmdForward"));
        QVERIFY(!back->isEnabled());

        QVERIFY(clickLink(help->browser(), QStringLiteral("The chart")));
        QCOMPARE(help->currentPage(), QStringLiteral("chart.md"));
        QVERIFY(help->windowTitle().startsWith(QStringLiteral("The chart")));
        QVERIFY(back->isEnabled());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(help->currentPage(), QStringLiteral("index.md"));
        QVERIFY(forward->isEnabled());
        QTest::mouseClick(forward, Qt::LeftButton);
        QCOMPARE(help->currentPage(), QStringLiteral("chart.md"));

        // Help Contents again: the same window, back at the contents.
        w.command(QStringLiteral("mnuHelpContents"))->trigger();
        QCOMPARE(HelpWindow::instance(), help);
        QCOMPARE(help->currentPage(), QStringLiteral("index.md"));

        help->openPage(QStringLiteral("no-such-page.md"));
        QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("no-such-page.md")));
    }

    // A help address of the user's is opened instead of the guide.
    void helpUrlOpensTheWebPage()
    {
        Settings::setValue(SettingKey::HelpUrl, QStringLiteral("https://help.example/quillon"));
        MDIMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(env->openedUrls, QStringList{"https://help.example/quillon"});
        QCOMPARE(shownPage(), QString());
    }

    // Search: the next place in the page, then the following pages.
    void search()
    {
        HelpWindow* help = HelpWindow::showPage(QStringLiteral("index.md"));
        auto* box = help->findChild<QLineEdit*>(QStringLiteral("txtSearch"));
        QTest::keyClicks(box, QStringLiteral("Persistent=true"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(help->currentPage(), QStringLiteral("command-line.md"));
        QCOMPARE(help->browser()->textCursor().selectedText(), QStringLiteral("Persistent=true"));
        // The second place is on the same page.
        const int first = help->browser()->textCursor().position();
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(help->currentPage(), QStringLiteral("command-line.md"));
        QVERIFY(help->browser()->textCursor().position() > first);

        box->clear();
        QTest::keyClicks(box, QStringLiteral("no page says xyzzy"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(help->findChild<QLabel*>(QStringLiteral("lblSearch"))->text(), QStringLiteral("Not found"));
    }

    // F1 opens the page of the screen it is pressed in: the main window, a
    // child window, a dialog.
    void f1OpensTheScreensPage_data()
    {
        QTest::addColumn<QString>("screen");  // how it is opened
        QTest::addColumn<QString>("page");
        QTest::newRow("main window") << "" << "main-window.md";
        QTest::newRow("Convert") << "mnuConvert" << "export.md";
        QTest::newRow("datasheet") << "frmView" << "datasheet.md";
        QTest::newRow("chart") << "frmChart" << "chart.md";
        QTest::newRow("Adjust Symbol") << "mnuAdjustSymbol" << "changing-securities.md";
        QTest::newRow("Adjust Data") << "mnuAdjustData" << "changing-securities.md";
        QTest::newRow("NSE India") << "mnuNSEIndia" << "nse-daily-update.md";
        QTest::newRow("NSE India Index") << "mnuNSEIndex" << "index-folder.md";
        QTest::newRow("BSE India") << "mnuBSEIndia" << "bse-daily-update.md";
        QTest::newRow("BSE India Index") << "mnuBSEIndex" << "bse-daily-update.md";
        QTest::newRow("Create New Symbol") << "mnuCreateNewSymbol" << "preparing-a-folder.md";
        QTest::newRow("World Exchanges") << "mnuWorldExchanges" << "world-quotes.md";
    }

    void f1OpensTheScreensPage()
    {
        QFETCH(QString, screen);
        QFETCH(QString, page);
        MDIMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        if (screen == QLatin1String("frmView") || screen == QLatin1String("frmChart")) {
            QWidget* child = screen == QLatin1String("frmView") ? static_cast<QWidget*>(new frmView)
                                                                 : new frmChart;
            w.mdiArea()->addSubWindow(child)->show();
            w.mdiArea()->setActiveSubWindow(w.mdiArea()->subWindowList().last());
        } else if (!screen.isEmpty()) {
            QAction* item = w.command(screen);
            QVERIFY2(item, qPrintable(screen));
            QVERIFY(item->isEnabled());
            // A dialog runs its own loop: F1 is pressed in it, the page read,
            // and the dialog closed from inside.
            QString shownInDialog;
            bool dialogSeen = false;
            QTimer::singleShot(100, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                if (!dialog)
                    return;
                dialogSeen = true;
                QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
                QTest::keyClick(target, Qt::Key_F1);
                shownInDialog = shownPage();
                // Shown over the dialog, so it can be read and scrolled.
                if (HelpWindow::instance() && QApplication::activeModalWidget() != HelpWindow::instance())
                    shownInDialog += QStringLiteral(" (behind the dialog)");
                closeHelp();
                dialog->close();
            });
            item->trigger();
            QCoreApplication::processEvents();
            if (dialogSeen) {
                QCOMPARE(shownInDialog, page);
                return;
            }
        }
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(target, Qt::Key_F1);
        QCOMPARE(shownPage(), page);
        // The menu's Help Contents still opens the contents.
        w.command(QStringLiteral("mnuHelpContents"))->trigger();
        QCOMPARE(shownPage(), QStringLiteral("index.md"));
    }

    // Check for Updates without an address names the version installed.
    void checkForUpdates()
    {
        MDIMain w;
        w.command(QStringLiteral("mnuCheckUpdates"))->trigger();
        QVERIFY(env->openedUrls.isEmpty());
        QCOMPARE(env->prompts.calls.size(), 1);
        QCOMPARE(env->prompts.calls[0].caption, QStringLiteral("Check for Updates"));
        QVERIFY2(env->prompts.calls[0].text.startsWith(QStringLiteral("Quillon 6.1 is installed.")),
                 qPrintable(env->prompts.calls[0].text));
        QVERIFY(env->prompts.calls[0].text.contains(QStringLiteral("system's packages")));
    }

    // The About box shows no link and no contact line until they are set.
    void aboutBoxWithoutAddresses()
    {
        frmAbout box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!box.link()->isVisible());
        QVERIFY(!box.findChild<QLabel*>(QStringLiteral("lblMail"))->isVisible());
        QTest::mouseClick(box.link(), Qt::LeftButton);
        QVERIFY(env->openedUrls.isEmpty());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
