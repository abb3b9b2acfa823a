/*
 * Keeps a drive box and a folder tree on one current path, m_path. A choice in either one ends in
 * setPath, the only place that sends pathChanged. The constructor writes m_path directly and
 * connects the two controls last, so setting the start position sends nothing.
 */
#include "securities/DriveFolderLists.h"

#include "securities/core/DriveList.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

namespace quillon {

DriveFolderLists::DriveFolderLists(QComboBox* drives, QTreeView* folders, const QString& startFolder,
                                   QObject* parent)
    : QObject(parent), m_drives(drives), m_folders(folders), m_model(new QFileSystemModel(this))
{
    const QStringList roots = driveRoots();
    m_drives->addItems(roots);
    m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(true);
    m_folders->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_folders->hideColumn(column);
    m_folders->header()->hide();

    const QString start = QDir::fromNativeSeparators(QFileInfo(startFolder).absoluteFilePath());
    const QString drive = driveOf(start, roots);
    m_drives->setCurrentIndex(driveIndex(drive));
    m_model->setRootPath(drive);
    m_folders->setRootIndex(m_model->index(drive));
    // Stays the path when the start folder does not exist or is the drive itself.
    m_path = drive;
    if (QFileInfo(start).isDir() && start != drive) {
        const QModelIndex at = m_model->index(start);
        if (at.isValid()) {
            m_folders->setCurrentIndex(at);
            m_folders->scrollTo(at);   // opens the folders above it
            m_folders->expand(at);
            m_path = start;
            // The model reads the folders above it in the background; as
            // each arrives the start folder is brought back into view, until
            // the user chooses another.
            connect(m_model, &QFileSystemModel::directoryLoaded, this, [this, start](const QString& loaded) {
                // With the start folder /home/a, the arrival of /home passes this test and that of
                // /usr does not.
                if (m_path == start && (start == loaded || start.startsWith(loaded)))
                    m_folders->scrollTo(m_model->index(start), QAbstractItemView::PositionAtCenter);
            });
        }
    }

    connect(m_drives, &QComboBox::currentIndexChanged, this, &DriveFolderLists::driveChosen);
    // setModel gave the tree this selection model; setting another model later would replace it
    // and leave this connection on the old one.
    connect(m_folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DriveFolderLists::folderChosen);
}

int DriveFolderLists::driveIndex(const QString& root) const
{
    // Ignores case, so "c:/" finds "C:/"; gives -1 when the drive is not listed.
    return m_drives->findText(root, Qt::MatchFixedString);
}

void DriveFolderLists::driveChosen(int index)
{
    if (index < 0)
        return;
    const QString drive = m_drives->itemText(index);
    m_model->setRootPath(drive);
    // Keeps folderChosen out while the tree is moved. It holds to the end of the function but
    // silences the selection model only, so pathChanged still goes out.
    const QSignalBlocker quiet(m_folders->selectionModel());
    m_folders->setRootIndex(m_model->index(drive));
    // With no current folder left, clicking the one chosen earlier counts as a change again.
    m_folders->setCurrentIndex(QModelIndex());
    setPath(drive);
}

void DriveFolderLists::folderChosen()
{
    const QModelIndex current = m_folders->currentIndex();
    if (current.isValid())
        setPath(m_model->filePath(current));
}

void DriveFolderLists::setPath(const QString& path)
{
    // Choosing the current path again sends nothing, so listeners do no needless reload.
    if (path == m_path)
        return;
    // Stored before the signal, because SecurityPicker's slot reads path() again while it refills
    // its list.
    m_path = path;
    emit pathChanged(m_path);
}

} // namespace quillon
