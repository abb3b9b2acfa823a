#pragma once
// The About box: name, version, maker, and the maker's web address
// (MakerUrl) and contact address (SupportEmail) when they are set.
#include <QDialog>

class QLabel;

namespace quillon {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // The link to the maker's site (tests read its colour and click it).
    QLabel* link() const { return m_link; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLinkColour(const QColor& colour);

    QLabel* m_link = nullptr;
    QWidget* m_panel = nullptr;
    QString m_makerUrl;
};

} // namespace quillon
