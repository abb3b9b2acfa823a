#pragma once
// The drive list and the folder list of the adjust screens: a drop-down of
// the drives (the file-system root and every mounted volume) and a tree of
// the chosen drive's folders. Choosing a drive moves the folder list to its
// root; choosing a folder (a click, the keys) makes it the current path.
// pathChanged tells each change of the current path.
#include <QObject>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace quillon {

class DriveFolderLists : public QObject {
    Q_OBJECT
public:
    // Fills the drive list and puts both lists at startFolder (its drive,
    // and the folder itself when it exists); no pathChanged for that.
    DriveFolderLists(QComboBox* drives, QTreeView* folders, const QString& startFolder,
                     QObject* parent = nullptr);

    // The folder list's current path.
    QString path() const { return m_path; }
    QFileSystemModel* model() const { return m_model; }
    // The drive list's entry for the drive.
    int driveIndex(const QString& root) const;

signals:
    void pathChanged(const QString& path);

private:
    void driveChosen(int index);
    void folderChosen();
    void setPath(const QString& path);

    QComboBox* m_drives;
    QTreeView* m_folders;
    QFileSystemModel* m_model;
    QString m_path;
};

} // namespace quillon
