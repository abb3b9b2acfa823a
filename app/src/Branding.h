#pragma once
// The texts that name the application and its maker.
#include <QString>

namespace quillon::branding {

inline QString applicationName() { return QStringLiteral("Quillon"); }
inline QString makerName() { return QStringLiteral("The Quillon developers"); }
inline QString contactEmail() { return QStringLiteral("quillon@example.org"); }
// The status bar's first panel and its tooltip.
inline QString statusText()
{
    return QStringLiteral("Quillon v6.01 - end-of-day data for MetaStock folders - by ") + makerName();
}

} // namespace quillon::branding
