#pragma once
// Handing a web address to the user's browser. Tests replace the opener so
// that they see the address without a browser starting.
#include <QString>
#include <functional>

namespace quillon {

using UrlOpener = std::function<void(const QString& url)>;

// Asks the system to open url with its default handler. The outcome is not
// examined: nothing is shown when no browser can be started.
void OpenUrl(const QString& url);

// Installs opener in place of the system's (an empty one restores it) and
// returns the previous one.
UrlOpener setUrlOpener(UrlOpener opener);

} // namespace quillon
