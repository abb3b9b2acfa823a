#include "HelpWindow.h"

#include "common/Settings.h"
#include "common/SideFiles.h"
#include "common/ui/OpenUrl.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Handed out by reference so that setGuideFolder can assign to it. Empty means no override, and
// guideFolder then asks SideFiles.
QString& guideOverride()
{
    static QString folder;
    return folder;
}

// The window deletes itself when closed, which sets this QPointer to null, so the next showPage
// makes a new one. Only a window made by showPage is recorded here.
QPointer<HelpWindow>& theWindow()
{
    static QPointer<HelpWindow> window;
    return window;
}

const QString kIndex = QStringLiteral("index.md");

// The screens and the pages that tell of them.
const QHash<QString, QString>& screenPages()
{
    static const QHash<QString, QString> pages{
        {QStringLiteral("MDIMain"), QStringLiteral("main-window.md")},
        {QStringLiteral("frmCreateNewSymbols"), QStringLiteral("preparing-a-folder.md")},
        {QStringLiteral("frmNewSymbol"), QStringLiteral("preparing-a-folder.md")},
        {QStringLiteral("frmSymbolLookup"), QStringLiteral("preparing-a-folder.md")},
        {QStringLiteral("frmAdjust"), QStringLiteral("changing-securities.md")},
        {QStringLiteral("frmData"), QStringLiteral("changing-securities.md")},
        {QStringLiteral("frmStockSplit"), QStringLiteral("splits-and-bonuses.md")},
        {QStringLiteral("frmDownloadNSE"), QStringLiteral("nse-daily-update.md")},
        {QStringLiteral("frmDownloadBSE"), QStringLiteral("bse-daily-update.md")},
        {QStringLiteral("frmBSEIndex"), QStringLiteral("bse-daily-update.md")},
        {QStringLiteral("frmCheckFolder"), QStringLiteral("nse-daily-update.md")},
        {QStringLiteral("frmNSEIndex"), QStringLiteral("index-folder.md")},
        {QStringLiteral("frmDownload"), QStringLiteral("world-quotes.md")},
        {QStringLiteral("frmDownloadProgress"), QStringLiteral("world-quotes.md")},
        {QStringLiteral("frmOpen"), QStringLiteral("datasheet.md")},
        {QStringLiteral("frmView"), QStringLiteral("datasheet.md")},
        {QStringLiteral("frmChange"), QStringLiteral("datasheet.md")},
        {QStringLiteral("frmChart"), QStringLiteral("chart.md")},
        {QStringLiteral("frmConvert"), QStringLiteral("export.md")},
    };
    return pages;
}

// The pages a page links to, in the order of its text.
QStringList linkedPages(const QString& file)
{
    QFile f(file);
    // A page that cannot be read counts as one without links, so the walk in pages() goes on.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QTextDocument doc;
    doc.setMarkdown(QString::fromUtf8(f.readAll()));
    QStringList links;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of text in one format, so a link that is partly bold arrives as
            // two fragments with the same address; the contains test below keeps one.
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isAnchor())
                continue;
            const QUrl url(format.anchorHref());
            // Only the path is kept: "chart.md#zoom" gives "chart.md", while "#zoom" alone has an
            // empty path and is dropped, as is a web address.
            if (url.isRelative() && url.path().endsWith(QLatin1String(".md")) && !links.contains(url.path()))
                links << url.path();
        }
    return links;
}

// The guide's pictures are screenshots of whole windows: wider than the
// page, they are shown at the page's usual width.
class GuideBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        // For a picture file the base class gives the file's raw bytes, so both a ready image and
        // bytes are tried below.
        QVariant resource = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::ImageResource)
            return resource;
        QImage image;
        if (resource.canConvert<QImage>())
            image = resource.value<QImage>();
        if (image.isNull())
            image.loadFromData(resource.toByteArray());
        // Neither form made a picture: the base class's answer goes through unchanged.
        if (image.isNull())
            return resource;
        constexpr int widest = 700;
        // The height follows in proportion: 1400 x 900 becomes 700 x 450, while a picture 700 wide
        // or less keeps its size.
        if (image.width() > widest)
            image = image.scaledToWidth(widest, Qt::SmoothTransformation);
        return image;
    }
};

// F1: the page of the window it is pressed in.
class HelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees the events of every object and must let all but a
    // plain F1 pass. One press comes as two events: ShortcutOverride, which asks whether a widget
    // wants the key before shortcuts are tried, then KeyPress, which opens the page.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        // A help address of the user's: the Help Contents item opens it.
        if (!Settings::value(SettingKey::HelpUrl).isEmpty())
            return false;
        // The key also passes through the QWindow behind the widgets, which is no QWidget;
        // returning false lets it travel on to the widget that has the focus.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken here, so the menu's F1 does not fire as well.
            event->accept();
            return true;
        }
        // Inside the Help window F1 keeps the page being read, but the key is still consumed.
        if (!qobject_cast<HelpWindow*>(widget->window()))
            HelpWindow::showPage(HelpWindow::pageFor(widget));
        return true;
    }
};

} // namespace

QString HelpWindow::guideFolder()
{
    return guideOverride().isEmpty() ? SideFiles::guideFolder() : guideOverride();
}

void HelpWindow::setGuideFolder(const QString& folder)
{
    // Takes effect from the next page opened; the page on show is not reloaded.
    guideOverride() = folder;
}

QString HelpWindow::pageFor(const QString& screenName)
{
    return screenPages().value(screenName, kIndex);
}

QString HelpWindow::pageFor(const QWidget* window)
{
    // Climbs from the widget with the focus to its top window, and the nearest name with a page
    // wins. At the main window the active child is asked before the main window's own name: with
    // "frmChart" active the page is chart.md, with a child that has no page it is main-window.md.
    // A null window gives the index.
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        // The main window's page is that of its active child window, if any.
        if (auto* main = qobject_cast<const QMainWindow*>(w)) {
            if (auto* mdi = qobject_cast<QMdiArea*>(main->centralWidget()))
                if (QMdiSubWindow* active = mdi->activeSubWindow(); active && active->widget()
                    && screenPages().contains(active->widget()->objectName()))
                    return pageFor(active->widget()->objectName());
        }
        if (screenPages().contains(w->objectName()))
            return pageFor(w->objectName());
    }
    return kIndex;
}

QStringList HelpWindow::pages()
{
    const QDir dir(guideFolder());
    QStringList pages{kIndex};
    // The list grows while it is walked, so it is indexed and its size read again on each pass. If
    // the index links to A and B, and A links to C, the order is index, A, B, C. Pages already
    // listed are skipped, which ends the walk when pages link to each other.
    for (int i = 0; i < pages.size(); ++i)
        for (const QString& link : linkedPages(dir.filePath(pages[i])))
            if (!pages.contains(link) && QFileInfo(dir.filePath(link)).isFile())
                pages << link;
    return pages;
}

HelpWindow* HelpWindow::instance()
{
    return theWindow();
}

HelpWindow* HelpWindow::showPage(const QString& page)
{
    if (!theWindow())
        theWindow() = new HelpWindow;
    HelpWindow* window = theWindow();
    // Over a dialog that holds the input, the window is modal too, else the
    // dialog would keep it from being read.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != window ? Qt::ApplicationModal : Qt::NonModal;
    // Qt applies a changed modality only when a window is next shown, so a visible one is hidden
    // first.
    if (window->windowModality() != wanted) {
        window->hide();
        window->setWindowModality(wanted);
    }
    window->openPage(page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Nobody else owns the window that showPage makes without a parent; closing it frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quillon Help"));

    auto tool = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    m_back = tool("cmdBack", QStringLiteral("< Back"), QStringLiteral("Back (Alt+Left)"));
    m_forward = tool("cmdForward", QStringLiteral("Forward >"), QStringLiteral("Forward (Alt+Right)"));
    m_contents = tool("cmdContents", QStringLiteral("Contents"), QStringLiteral("The guide's first page"));
    // Has to come after setText, which replaces a button's shortcut.
    m_back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("txtSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search the guide"));
    m_search->setClearButtonEnabled(true);
    m_searchResult = new QLabel(this);
    m_searchResult->setObjectName(QStringLiteral("lblSearch"));

    m_browser = new GuideBrowser(this);
    m_browser->setObjectName(QStringLiteral("txtPage"));
    // A click then only emits anchorClicked, and linkClicked decides where the link goes.
    m_browser->setOpenLinks(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(m_contents);
    bar->addStretch(1);
    bar->addWidget(m_searchResult);
    bar->addWidget(m_search);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_contents, &QToolButton::clicked, this, [this] { openPage(kIndex); });
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::linkClicked);
    connect(m_browser, &QTextBrowser::historyChanged, this, &HelpWindow::updateButtons);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        // A Markdown page has no title of its own: its first heading is.
        const QString title = m_browser->document()->begin().text().trimmed();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Quillon Help")
                                       : title + QStringLiteral(" - Quillon Help"));
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { find(m_search->text()); });
    // Editing the text removes a "Not found" left by the search before.
    connect(m_search, &QLineEdit::textChanged, m_searchResult, &QLabel::clear);

    resize(760, 640);
    // No history signal has come yet, so this call gives Back and Forward their disabled state at
    // the start.
    updateButtons();
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::openPage(const QString& page)
{
    const QString file = QDir(guideFolder()).filePath(page);
    if (!QFileInfo(file).isFile()) {
        // Replaces only the text: the browser's source stays, so currentPage still names the page
        // opened before.
        m_browser->setMarkdown(QStringLiteral("# Page not found\n\nThe guide has no page \"%1\" in %2.\n")
                                   .arg(page, QDir::toNativeSeparators(guideFolder())));
        return;
    }
    m_browser->setSource(QUrl::fromLocalFile(file), QTextDocument::MarkdownResource);
}

QString HelpWindow::currentPage() const
{
    const QUrl source = m_browser->source();
    if (source.isEmpty())
        return {};
    // The reverse of openPage. The result has the same form as the names from pages(), which find
    // needs to locate the page in that list.
    return QDir(guideFolder()).relativeFilePath(source.toLocalFile());
}

bool HelpWindow::find(const QString& text)
{
    m_searchResult->clear();
    if (text.isEmpty())
        return false;
    // Starts at the cursor, so pressing Enter again moves to the next hit on the same page.
    if (m_browser->find(text))
        return true;
    // The following pages, from their top, wrapping round to this one.
    const QStringList all = pages();
    // A page that the walk from the index does not reach has index -1 and is treated as the first.
    const int here = qMax(0, int(all.indexOf(currentPage())));
    // With three pages and here = 1 the order is 2, 0, 1. The last step takes the starting page
    // again, now from its top, which finds text above the old cursor.
    for (int step = 1; step <= all.size(); ++step) {
        const QString page = all[(here + step) % all.size()];
        // Loading the same page again is avoided; the other pages searched do enter the browser's
        // history.
        if (page != currentPage())
            openPage(page);
        m_browser->moveCursor(QTextCursor::Start);
        if (m_browser->find(text))
            return true;
    }
    m_searchResult->setText(QStringLiteral("Not found"));
    return false;
}

void HelpWindow::linkClicked(const QUrl& link)
{
    // A relative link is taken from the folder of the page shown, while an absolute one stays as
    // it is.
    const QUrl url = m_browser->source().resolved(link);
    // The path leaves out the part after "#", so "chart.md#zoom" counts as a page, and setSource
    // gets the whole address with its anchor.
    if (url.isLocalFile() && url.path().endsWith(QLatin1String(".md"))) {
        m_browser->setSource(url, QTextDocument::MarkdownResource);
        return;
    }
    OpenUrl(link.toString());
}

void HelpWindow::updateButtons()
{
    m_back->setEnabled(m_browser->isBackwardAvailable());
    m_forward->setEnabled(m_browser->isForwardAvailable());
}

void installHelpKey(QObject* owner)
{
    // The filter is a child of owner and dies with it, and Qt drops a deleted filter by itself.
    // The application object must exist before this call.
    qApp->installEventFilter(new HelpKey(owner));
}

} // namespace quillon
