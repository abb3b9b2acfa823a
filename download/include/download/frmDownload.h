#pragma once
// "Downloader": the download setup. A list of data folders (folders.txt);
// checking one lists its securities, those not updated today pre-checked;
// "Download" turns the checked rows into the selection (selectedSecurities())
// and closes with Accepted, after which the run window is opened with it.
#include "download/core/QuoteSetup.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillon {

class frmDownload : public QDialog {
    Q_OBJECT
public:
    explicit frmDownload(QWidget* parent = nullptr);
    ~frmDownload() override;

    // The securities picked by "Download" (empty before it).
    const QList<DownloadItem>& selectedSecurities() const { return selected_; }

    QLabel* Label2;
    QLineEdit* Text1;
    QToolButton *Command1, *Command2, *Command3;
    QPushButton* Command6;
    QListWidget* ListView2;
    QTreeWidget* ListView1;
    QLabel* Label1;
    QPushButton *Command4, *Command5;

public slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command6_Click();
    void Command4_Click();
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    void ListView2_ItemCheck(QListWidgetItem* item);
    void ListView1_ItemCheck(QTreeWidgetItem* item);
    bool loadGroup(const QString& folder);
    int checkedCount() const;
    void showCount(bool zeroAsNumber);

    bool busy_ = false;
    QList<DownloadItem> selected_;
};

} // namespace quillon
