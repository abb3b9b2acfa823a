#pragma once
// The request spacing of the HTTP client: downloads to a host registered
// with a spacing go one at a time, each started no sooner than the spacing
// after the previous one to that host ended. Other hosts are not held.
// Waiting is a timer, never a nested event loop.
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quillon {

class HttpDownload;

class HostQueue : public QObject {
    Q_OBJECT
public:
    explicit HostQueue(QObject* parent = nullptr) : QObject(parent) {}

    void setSpacing(const QString& host, std::chrono::milliseconds spacing);
    std::chrono::milliseconds spacing(const QString& host) const;

    // Starts the download through start() now or once its turn has come.
    // A download finished (cancelled) or deleted while waiting is dropped.
    void enqueue(const QString& host, HttpDownload* download, std::function<void()> start);

private:
    struct Waiting {
        QPointer<HttpDownload> download;
        std::function<void()> start;
    };
    struct Host {
        std::chrono::milliseconds spacing{0};
        QPointer<HttpDownload> active;
        bool activeSeen = false;  // a download was started and not yet released
        QElapsedTimer sinceEnd;   // since the last download to the host ended
        QList<Waiting> waiting;
        QTimer* timer = nullptr;
    };

    void pump(const QString& host);
    void released(const QString& host, HttpDownload* download);

    QHash<QString, Host> hosts_;
};

} // namespace quillon
