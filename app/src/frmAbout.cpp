/*
 * Builds a fixed-size dialog in code and makes a plain label behave as a link. The constructor
 * reads the web address from the settings once into m_makerUrl, which then serves as the label's
 * text, decides whether it shows, and is what a click opens. The panel and the link pass their
 * events through eventFilter, which recolours the link with setLinkColour and opens the address.
 * setLinkColour works on m_link, so the label must exist before any colour is set.
 */
#include "app/frmAbout.h"

#include "Branding.h"
#include "Pictures.h"
#include "common/ui/CenterOnScreen.h"
#include "common/ui/OpenUrl.h"

#include "common/Settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    m_makerUrl = Settings::value(SettingKey::MakerUrl);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel"));
    // Without this the panel would not paint its own background, and the Window colour below would
    // not show.
    m_panel->setAutoFillBackground(true);
    QPalette panelColours = m_panel->palette();
    panelColours.setColor(QPalette::Window, QColor(232, 240, 250));
    panelColours.setColor(QPalette::WindowText, QColor(20, 30, 60));
    m_panel->setPalette(panelColours);
    // Without tracking, moves arrive only while a button is held down, and eventFilter would miss
    // the rest.
    m_panel->setMouseTracking(true);
    m_panel->installEventFilter(this);

    auto* icon = new QLabel(m_panel);
    icon->setObjectName(QStringLiteral("Picture"));
    icon->setPixmap(applicationPicture().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* name = new QLabel(branding::applicationName(), m_panel);
    name->setObjectName(QStringLiteral("lblName"));
    QFont nameFont = name->font();
    // Scales the font the label already has, so the name follows the default size: 9 points become
    // 16.2.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
    nameFont.setBold(true);
    name->setFont(nameFont);

    auto* version = new QLabel(branding::versionLine(), m_panel);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* maker = new QLabel(branding::makerName(), m_panel);
    maker->setObjectName(QStringLiteral("lblMaker"));

    m_link = new QLabel(m_makerUrl, m_panel);
    m_link->setObjectName(QStringLiteral("lblLink"));
    QFont linkFont = m_link->font();
    linkFont.setUnderline(true);
    m_link->setFont(linkFont);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setMouseTracking(true);
    m_link->installEventFilter(this);
    setLinkColour(Qt::blue);
    // The project has no web site or address of its own: the link and the
    // contact line show only what the settings name.
    m_link->setVisible(!m_makerUrl.isEmpty());

    const QString address = Settings::value(SettingKey::SupportEmail);
    auto* mail = new QLabel(address, m_panel);
    mail->setObjectName(QStringLiteral("lblMail"));
    mail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mail->setVisible(!address.isEmpty());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addSpacing(8);
    texts->addWidget(maker);
    texts->addWidget(m_link);
    texts->addWidget(mail);
    texts->addStretch(1);

    auto* panelLayout = new QHBoxLayout(m_panel);
    panelLayout->setContentsMargins(16, 16, 24, 16);
    panelLayout->setSpacing(16);
    panelLayout->addWidget(icon);
    // The panel's layout takes over texts, which was made without a parent; the stretch of 1 gives
    // it the spare width.
    panelLayout->addLayout(texts, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_panel, 1);
    layout->addLayout(buttons);

    // A small fixed box, centred when it loads.
    setFixedSize(qMax(380, sizeHint().width()), qMax(230, sizeHint().height()));
    // Comes last because a centred position depends on the final size.
    CenterOnScreen(this);
}

void frmAbout::setLinkColour(const QColor& colour)
{
    // Changes a copy and sets it back, so the label's other palette roles stay as they are.
    QPalette colours = m_link->palette();
    colours.setColor(QPalette::WindowText, colour);
    m_link->setPalette(colours);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_link) {
        switch (event->type()) {
        case QEvent::Enter:
            setLinkColour(Qt::red);
            break;
        case QEvent::Leave:
            setLinkColour(Qt::blue);
            break;
        case QEvent::MouseButtonRelease:
            // The label that got the press also gets the release, even with the pointer elsewhere,
            // so the rect test lets the user drop a click by dragging off the link.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                && m_link->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())
                && !m_makerUrl.isEmpty())
                OpenUrl(m_makerUrl);
            break;
        default:
            break;
        }
    } else if (watched == m_panel && event->type() == QEvent::MouseMove) {
        setLinkColour(Qt::blue);
    }
    // Link clicks are handled on the way through and not swallowed: the base class's answer lets
    // the events go on to the widgets.
    return QDialog::eventFilter(watched, event);
}

} // namespace quillon
