/*
 * Holds back downloads to spaced hosts. enqueue() appends a start callback to the host's list, and
 * pump() decides whether the front one may go now. released() notes the end of the active download
 * and arms the host's timer, whose timeout calls pump() again. Host names are lowercased before
 * they become keys of hosts_, so their case makes no difference.
 */
#include "HostQueue.h"

#include "download/core/HttpClient.h"

namespace quillon {

void HostQueue::setSpacing(const QString& host, std::chrono::milliseconds spacing)
{
    Host& h = hosts_[host.toLower()];
    h.spacing = spacing.count() > 0 ? spacing : std::chrono::milliseconds(0);
    // The timer is made on the first call only; later calls change the spacing and keep the
    // waiting list.
    if (!h.timer) {
        h.timer = new QTimer(this);
        h.timer->setSingleShot(true);
        const QString key = host.toLower();
        connect(h.timer, &QTimer::timeout, this, [this, key] { pump(key); });
    }
}

std::chrono::milliseconds HostQueue::spacing(const QString& host) const
{
    const auto it = hosts_.constFind(host.toLower());
    return it == hosts_.cend() ? std::chrono::milliseconds(0) : it->spacing;
}

void HostQueue::enqueue(const QString& hostName, HttpDownload* download, std::function<void()> start)
{
    const QString key = hostName.toLower();
    auto it = hosts_.find(key);
    if (it == hosts_.end()) {
        start(); // a host without a spacing is not held
        return;
    }
    it->waiting.append({download, std::move(start)});
    pump(key);
}

void HostQueue::pump(const QString& key)
{
    auto it = hosts_.find(key);
    if (it == hosts_.end())
        return;
    Host& h = *it;
    if (h.activeSeen && h.active && !h.active->isFinished())
        return; // the one in flight releases the host when it ends
    if (h.activeSeen) {
        // Deleted without a word: the host is free from now.
        h.activeSeen = false;
        h.sinceEnd.start();
    }
    while (!h.waiting.isEmpty() && (!h.waiting.front().download || h.waiting.front().download->isFinished()))
        h.waiting.removeFirst();
    if (h.waiting.isEmpty())
        return;
    if (h.sinceEnd.isValid()) {
        // With a spacing of 500 ms and 200 ms gone, the timer is set to the remaining 300 ms.
        // Until a first download has ended sinceEnd is invalid, and the front one starts at once.
        const qint64 left = h.spacing.count() - h.sinceEnd.elapsed();
        if (left > 0) {
            h.timer->start(int(left));
            return;
        }
    }
    Waiting next = h.waiting.takeFirst();
    h.active = next.download;
    h.activeSeen = true;
    HttpDownload* d = next.download;
    connect(d, &HttpDownload::finished, this, [this, key, d] { released(key, d); });
    connect(d, &QObject::destroyed, this, [this, key, d] { released(key, d); });
    next.start();
}

void HostQueue::released(const QString& key, HttpDownload* download)
{
    auto it = hosts_.find(key);
    if (it == hosts_.end() || !it->activeSeen)
        return;
    // A download connects both finished and destroyed to this method, so it can report twice. If
    // its destroyed arrives while the next one is active, the addresses differ and the call is
    // ignored; otherwise the host would be freed too early.
    if (it->active && it->active != download)
        return;
    it->activeSeen = false;
    it->active = nullptr;
    it->sinceEnd.start();
    // After the finished handlers ran: a download they queue waits its turn.
    it->timer->start(int(it->spacing.count()));
}

} // namespace quillon
