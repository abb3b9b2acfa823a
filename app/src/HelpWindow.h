#pragma once
// The Help window: the user guide (Markdown pages in the guide folder, see
// SideFiles::guideFolder) shown by Qt's own Markdown support, without a
// network. Links between pages open in the window, with Back and Forward;
// a link to a web page opens in the browser (OpenUrl). The search box finds
// a text in the page shown and then in the following pages of the guide.
//
// There is one Help window; showPage makes it on first use and raises it.
// F1 in a screen opens that screen's page (pageFor maps a screen's object
// name to its page); installHelpKey sets that up for the whole application.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace quillon {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The folder the pages are read from: the one set by setGuideFolder,
    // else SideFiles::guideFolder(). An empty text goes back to the latter.
    static QString guideFolder();
    static void setGuideFolder(const QString& folder);

    // The page (a file name inside the guide folder) that tells of the
    // screen with this object name; "index.md" for any other.
    static QString pageFor(const QString& screenName);
    // The page for a window: the first of it and its parents that has a
    // page of its own; "index.md" when none has.
    static QString pageFor(const QWidget* window);

    // The guide's pages in the order of its contents (index.md first, then
    // the pages it links to), as file names.
    static QStringList pages();

    // Shows the Help window at page, making it when there is none; the
    // window is raised and activated.
    static HelpWindow* showPage(const QString& page);
    // The open Help window, nullptr while there is none.
    static HelpWindow* instance();

    explicit HelpWindow(QWidget* parent = nullptr);
    ~HelpWindow() override;

    // Opens page (a file name inside the guide folder). A page that does not
    // exist shows a short text saying so.
    void openPage(const QString& page);
    // The file name of the page shown ("chart.md"), empty before the first.
    QString currentPage() const;

    // Finds text after the selection in the page shown, then from the top
    // of each following page (wrapping round to the first); false when no
    // page holds it. The text found is selected.
    bool find(const QString& text);

    QTextBrowser* browser() const { return m_browser; }

private:
    void linkClicked(const class QUrl& url);
    void updateButtons();

    QTextBrowser* m_browser = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_contents = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_searchResult = nullptr;
};

// Makes F1 open the Help window at the page of the window it is pressed in
// (a dialog, the active child window of the main window, the main window
// itself), for as long as owner lives. With the HelpUrl setting set, F1
// opens that address in the browser instead.
void installHelpKey(QObject* owner);

} // namespace quillon
