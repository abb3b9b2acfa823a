/*
 * Joins the folder choice to the security list and the lookup of one security. A new path runs
 * refill, which sends refilled, and then folderChanged; a click or a row change runs
 * chooseCurrent, which sends chosen. Both use one reader, made on first use, and open the folder
 * afresh for each call.
 */
#include "securities/SecurityPicker.h"

#include "securities/DriveFolderLists.h"

#include <metastock/SecurityReader.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillon {

SecurityPicker::SecurityPicker(const QString& startFolder, const char* driveName, const char* folderName,
                               const char* listName, QWidget* parent)
    : QWidget(parent)
    , m_drives(new QComboBox(this))
    , m_tree(new QTreeView(this))
    , m_list(new QListWidget(this))
{
    m_drives->setObjectName(QLatin1String(driveName));
    m_tree->setObjectName(QLatin1String(folderName));
    m_list->setObjectName(QLatin1String(listName));
    m_list->setMinimumWidth(160);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->addWidget(m_drives);
    left->addWidget(m_tree, 1);
    columns->addLayout(left, 1);
    columns->addWidget(m_list, 1);

    // Sends no pathChanged for the start folder, so the list stays empty until refill is called.
    m_folders = new DriveFolderLists(m_drives, m_tree, startFolder, this);
    connect(m_folders, &DriveFolderLists::pathChanged, this, [this](const QString& path) {
        refill();
        emit folderChanged(path);
    });
    // A click on the row that is already current changes no row, so this connection is what looks
    // it up again.
    connect(m_list, &QListWidget::itemClicked, this, [this] { chooseCurrent(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            chooseCurrent();
    });
}

// Defined here, where SecurityReader is a complete type, as the unique_ptr needs it to delete the
// reader.
SecurityPicker::~SecurityPicker() = default;

QString SecurityPicker::folder() const
{
    return m_folders->path();
}

metastock::SecurityReader& SecurityPicker::reader()
{
    if (!m_reader)
        m_reader = std::make_unique<metastock::SecurityReader>();
    return *m_reader;
}

void SecurityPicker::refill()
{
    {
        // Keeps the row changes of clearing and filling from starting lookups. The block ends
        // before refilled is sent, so its receivers find the list working normally.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        m_list->addItems(securityNames(reader(), folder()));
    }
    // The longest name shows whole (the list grows, the tree gives way).
    const int wanted = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth()
                       + m_list->verticalScrollBar()->sizeHint().width() + 8;
    // A name 200 wide with a frame of 1 and a scroll bar of 16 asks for 200 + 2 + 16 + 8 = 226;
    // the limits are 160 and 420.
    m_list->setMinimumWidth(qBound(160, wanted, 420));
    emit refilled(m_list->count());
}

void SecurityPicker::chooseCurrent()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const Outcome<SecurityInfo> info = findSecurity(reader(), folder(), SecurityKey::Name, item->text());
    // A failed lookup is silent: chosen is not sent.
    if (info)
        emit chosen(*info);
}

} // namespace quillon
