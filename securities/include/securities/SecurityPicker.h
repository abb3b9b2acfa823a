#pragma once
// The left half of the adjust screens: the drive list, the folder tree and
// the list of the chosen folder's securities by name. Choosing a drive or a
// folder refills the list (refilled, then folderChanged); moving to a name in the list (a
// click, the keys) looks that security up (chosen). The tree starts at
// startFolder, expanded and selected, and the list with its securities.
#include "securities/core/SecurityEditing.h"

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QListWidget;
class QTreeView;

namespace metastock {
class SecurityReader;
}

namespace quillon {

class DriveFolderLists;

class SecurityPicker : public QWidget {
    Q_OBJECT
public:
    // The controls are named driveName, folderName and listName (the
    // screens' own control names).
    SecurityPicker(const QString& startFolder, const char* driveName, const char* folderName,
                   const char* listName, QWidget* parent = nullptr);
    ~SecurityPicker() override;

    QComboBox* drives() const { return m_drives; }
    QTreeView* folderTree() const { return m_tree; }
    QListWidget* list() const { return m_list; }
    DriveFolderLists* folderLists() const { return m_folders; }
    // The folder tree's current path: the folder the screens work on.
    QString folder() const;
    metastock::SecurityReader& reader();

    // Lists the folder's securities again (nothing selected), widens the
    // list to its longest name, then sends refilled.
    void refill();
    // Looks up the list's current name; chosen when it is in the folder.
    void chooseCurrent();

signals:
    void refilled(int count);
    // Another drive or folder was chosen (its list is filled by now).
    void folderChanged(const QString& folder);
    void chosen(const quillon::SecurityInfo& info);

private:
    QComboBox* m_drives;
    QTreeView* m_tree;
    QListWidget* m_list;
    DriveFolderLists* m_folders;
    std::unique_ptr<metastock::SecurityReader> m_reader;
};

} // namespace quillon
