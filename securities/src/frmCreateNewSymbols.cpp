#include "securities/frmCreateNewSymbols.h"

#include "common/Helpers.h"
#include "common/Numbers.h"
#include "common/Prompts.h"
#include "common/Session.h"
#include "common/ui/CenterOnScreen.h"
#include "common/Settings.h"
#include "download/core/HttpClient.h"
#include "download/core/NseDayFile.h"
#include "securities/core/ListedEquities.h"
#include "securities/core/SecurityCreation.h"
#include "securities/frmNewSymbol.h"
#include "securities/frmSymbolLookup.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QLocale>
#include <QSet>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quillon {

frmCreateNewSymbols::frmCreateNewSymbols(QWidget* parent, std::function<void()> yahooLookup)
    : QDialog(parent), m_yahooLookup(std::move(yahooLookup))
{
    setObjectName(QStringLiteral("frmCreateNewSymbols"));
    setWindowTitle(QStringLiteral("Create New Symbols"));

    Label1 = new QLabel(QStringLiteral("Data Folder"), this);
    txtDataFolder = new QLineEdit(this);
    txtDataFolder->setObjectName(QStringLiteral("txtDataFolder"));
    cmdSelectFolder = new QPushButton(this);
    cmdSelectFolder->setObjectName(QStringLiteral("cmdSelectFolder"));
    cmdSelectFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdSelectFolder->setAutoDefault(false);
    Label2 = new QLabel(QStringLiteral("From Date"), this);
    dtFrom = new QLineEdit(this);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    lstSymbols = new QListWidget(this);
    lstSymbols->setObjectName(QStringLiteral("lstSymbols"));
    lstSymbols->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto button = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    cmdNewSymbol = button("New Symbol", "cmdNewSymbol");
    cmdSymbolLookup = button("Symbol LookUp", "cmdSymbolLookup");
    cmdYahoo = button("Yahoo Lookup", "cmdYahoo");
    cmdYahoo->setEnabled(bool(m_yahooLookup));
    cmdListed = button("NSE Listed Equities", "cmdListed");
    cmdListed->setToolTip(QStringLiteral("Put every equity the exchange lists (series %1) on the list")
                              .arg(Settings::value(SettingKey::NseNewListingSeries)));
    // Made below the list button, as it is placed (Tab goes down the column).
    cmdRemove = button("&Remove", "cmdRemove");
    cmdRemove->setToolTip(QStringLiteral("Remove the selected symbols from the list (Delete)"));
    cmdCreateSymbols = button("Create Symbols", "cmdCreateSymbols");
    cmdClose = button("Close", "cmdClose");

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtDataFolder, 0, 1);
    grid->addWidget(cmdSelectFolder, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(dtFrom, 1, 1);
    layout->addLayout(grid);
    auto* middle = new QHBoxLayout;
    middle->addWidget(lstSymbols, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(cmdNewSymbol);
    side->addWidget(cmdSymbolLookup);
    side->addWidget(cmdYahoo);
    side->addWidget(cmdListed);
    side->addWidget(cmdRemove);
    side->addStretch(1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdCreateSymbols);
    bottom->addWidget(cmdClose);
    layout->addLayout(bottom);
    resize(460, 380);

    connect(cmdSelectFolder, &QPushButton::clicked, this, [this] { cmdSelectFolder_Click(); });
    connect(cmdNewSymbol, &QPushButton::clicked, this, [this] { cmdNewSymbol_Click(); });
    connect(cmdSymbolLookup, &QPushButton::clicked, this, [this] { cmdSymbolLookup_Click(); });
    connect(cmdYahoo, &QPushButton::clicked, this, [this] { cmdYahoo_Click(); });
    connect(cmdCreateSymbols, &QPushButton::clicked, this, [this] { cmdCreateSymbols_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdRemove, &QPushButton::clicked, this, [this] { cmdRemove_Click(); });
    connect(cmdListed, &QPushButton::clicked, this, [this] { cmdListed_Click(); });
    lstSymbols->installEventFilter(this);

    Form_Load();
}

frmCreateNewSymbols::~frmCreateNewSymbols()
{
    // The download goes before its client; no answer then.
    if (m_download)
        disconnect(m_download, nullptr, this, nullptr);
}

void frmCreateNewSymbols::cmdListed_Click()
{
    if (m_download)
        return;
    if (!m_client)
        m_client = std::make_unique<HttpClient>(HttpClientOptions::fromSettings());
    cmdListed->setEnabled(false);
    cmdListed->setText(QStringLiteral("Fetching the list..."));
    m_download = m_client->get(HttpRequest(QUrl(Settings::value(SettingKey::NseEquityListUrl).trimmed())));
    connect(m_download, &HttpDownload::finished, this, &frmCreateNewSymbols::listedAnswered);
}

void frmCreateNewSymbols::listedAnswered(const HttpResult& answer)
{
    m_download = nullptr;
    cmdListed->setEnabled(true);
    cmdListed->setText(QStringLiteral("NSE Listed Equities"));
    if (!answer.success || looksLikeHtml(answer.body)) {
        prompts().message(this,
                          QStringLiteral("The exchange's equity list could not be fetched (%1). The list is left as "
                                         "it was.")
                              .arg(answer.success ? QStringLiteral("a web page came in its place")
                                                  : answer.reasonFrom()),
                          MessageIcon::Exclamation, appTitle());
        return;
    }
    // The folder's symbols and the list's own stay as they are.
    QSet<QString> skip;
    for (int i = 0; i < lstSymbols->count(); ++i)
        skip.insert(lstSymbols->item(i)->text().trimmed());
    int inFolder = 0;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(txtDataFolder->text().trimmed().toStdString());
        for (const metastock::SecuritySummary& s : reader.ListIndex())
            if (!skip.contains(QString::fromStdString(s.symbol))) {
                skip.insert(QString::fromStdString(s.symbol));
                ++inFolder;
            }
    } catch (const metastock::Error&) {
        // No folder yet, or none with securities: nothing held.
    }
    QStringList series;
    for (const QString& s : Settings::value(SettingKey::NseNewListingSeries).split(u','))
        if (!s.trimmed().isEmpty())
            series << s.trimmed().toUpper();
    const Outcome<ListedEquities> listed = listedEquities(answer.body, series, skip);
    if (!listed) {
        prompts().message(this, QStringLiteral("The exchange's equity list was not read: %1").arg(listed.error()),
                          MessageIcon::Exclamation, appTitle());
        return;
    }
    for (const NewSecurity& n : listed->securities) {
        auto* item = new QListWidgetItem(n.symbol, lstSymbols);
        item->setData(Qt::UserRole, n.name);
        item->setToolTip(n.name);
    }
    m_listings = listed->listings;
    const QLocale c = QLocale::c();
    QString text = QStringLiteral("%1 (%2) put on the list.")
                       .arg(CountText(int(listed->securities.size()), "listed equity", "listed equities"),
                            series.join(QStringLiteral(", ")));
    if (listed->held > 0)
        text += QStringLiteral(" %1 the folder or the list holds already were left out.").arg(c.toString(listed->held));
    if (listed->refused > 0)
        text += QStringLiteral(" %1 with a symbol longer than 14 characters were left out.")
                    .arg(c.toString(listed->refused));
    prompts().message(this, text, MessageIcon::Information, appTitle());
}

void frmCreateNewSymbols::Form_Load()
{
    lstSymbols->clear();
    dtFrom->setText(defaultFromDateText());
    txtDataFolder->setText(Session::dataFolder());
}

void frmCreateNewSymbols::cmdSelectFolder_Click()
{
    txtDataFolder->setText(BrowseFolder(this, QStringLiteral("Select Folder to Stoder the Symbols and Data")));
    Session::setDataFolder(txtDataFolder->text());
}

void frmCreateNewSymbols::cmdNewSymbol_Click()
{
    frmNewSymbol dialog(this);
    if (dialog.exec() == QDialog::Accepted && !dialog.symbolText().isEmpty())
        lstSymbols->addItem(dialog.symbolText());
}

void frmCreateNewSymbols::cmdSymbolLookup_Click()
{
    frmSymbolLookup lookup(this);
    if (lookup.exec() != QDialog::Accepted)
        return;
    lstSymbols->addItems(lookup.selectedSymbols());
}

void frmCreateNewSymbols::cmdRemove_Click()
{
    qDeleteAll(lstSymbols->selectedItems());
}

bool frmCreateNewSymbols::eventFilter(QObject* watched, QEvent* event)
{
    // The Delete key in the list is Remove.
    if (watched == lstSymbols && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        cmdRemove_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmCreateNewSymbols::cmdYahoo_Click()
{
    if (m_yahooLookup)
        m_yahooLookup();
}

void frmCreateNewSymbols::cmdCreateSymbols_Click()
{
    const QDate from = parseFromDate(dtFrom->text());
    if (!from.isValid()) {
        prompts().message(this, QStringLiteral("Invalid From Date"), MessageIcon::Exclamation, appTitle());
        dtFrom->setFocus();
        return;
    }
    if (txtDataFolder->text().trimmed().isEmpty()) {
        prompts().message(this, QStringLiteral("Data Folder is Empty."), MessageIcon::Information, appTitle());
        cmdSelectFolder_Click();
        return;
    }

    QList<NewSecurity> securities;
    for (int i = 0; i < lstSymbols->count(); ++i) {
        const QString s = lstSymbols->item(i)->text().trimmed();
        const QString name = lstSymbols->item(i)->data(Qt::UserRole).toString();
        securities << NewSecurity{s, name.isEmpty() ? s : name};
    }
    if (!m_writer)
        m_writer = std::make_unique<metastock::SecurityWriter>();
    const CreationResult result = createSecurities(*m_writer, txtDataFolder->text(), securities, from);
    if (!result.status) {
        prompts().message(this, result.status.error(), MessageIcon::None, appTitle());
        return;
    }
    // The equity list's ISINs go into the folder's instrument map.
    if (!m_listings.empty()) {
        Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(txtDataFolder->text());
        Outcome<QString> saved = map ? Outcome<QString>(QString()) : Outcome<QString>(Failure(map.error()));
        if (map) {
            for (const identity::Listing& l : m_listings)
                map->noteListing(l);
            saved = map->save(txtDataFolder->text());
        }
        if (!saved)
            prompts().message(this, QStringLiteral("The securities are created, but the instrument map was not "
                                                   "written: %1")
                                        .arg(saved.error()),
                              MessageIcon::Exclamation, appTitle());
    }
    prompts().message(this, QStringLiteral("Securities are created successfully."), MessageIcon::Information,
                      appTitle());
    accept();
}

void frmCreateNewSymbols::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterOnScreen(this);
}

} // namespace quillon
