#pragma once
// The texts that name the application, its version and its maker. Name and
// version come from project() through quillon/Version.h.
#include "quillon/Version.h"

#include <QString>

namespace quillon::branding {

inline QString applicationName() { return QString::fromLatin1(version::name); }
// The minor version as the two-digit revision: 1 -> "01".
inline QString revisionText() { return QStringLiteral("%1").arg(version::minor, 2, 10, QLatin1Char('0')); }
// The main window's caption: "Quillon v6".
inline QString windowCaption() { return applicationName() + QStringLiteral(" v%1").arg(version::major); }
// The About box's version line: "Version 6  Revision 01".
inline QString versionLine()
{
    return QStringLiteral("Version %1  Revision %2").arg(version::major).arg(revisionText());
}
inline QString makerName() { return QStringLiteral("The ") + applicationName() + QStringLiteral(" developers"); }
// The status bar's first panel and its tooltip.
inline QString statusText()
{
    return windowCaption() + QLatin1Char('.') + revisionText()
         + QStringLiteral(" - end-of-day data for MetaStock folders - by ") + makerName();
}

} // namespace quillon::branding
