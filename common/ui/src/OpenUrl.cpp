#include "common/ui/OpenUrl.h"

#include <QDesktopServices>
#include <QUrl>

namespace quillon {

namespace {
UrlOpener& opener()
{
    static UrlOpener current;
    return current;
}
} // namespace

void OpenUrl(const QString& url)
{
    if (const UrlOpener& open = opener()) {
        open(url);
        return;
    }
    // The result is not looked at: a missing browser is not reported.
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

UrlOpener setUrlOpener(UrlOpener newOpener)
{
    UrlOpener previous = std::move(opener());
    opener() = std::move(newOpener);
    return previous;
}

} // namespace quillon
