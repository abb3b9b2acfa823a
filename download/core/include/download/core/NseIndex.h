#pragma once
// The NSE index data of an index folder.
//
// With a download site set ("DownloadSiteHost"), the site's ready-made
// archive "/downloads/index.zip" is fetched into the user's cache folder
// (replaced whole each time), checked and unpacked into the folder as
// download/IndexArchive.h says.
//
// Without one, the folder is filled from the exchange's daily index closing
// files ("NseIndexDayUrl"): from the day after the newest record in the
// folder (or a first day the caller gives, for a folder without records) to
// today. A security is made for each index on first sight (symbol: the name
// in upper case without blanks or punctuation, cut to 14 characters, made
// unique with a digit; name: the index name, cut to the 45 characters a
// name may have), and found again by that name on later runs. A day's line
// and outcomes are the bhavcopy run's.
#include "download/core/NseUpdate.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace quillon {

namespace dayrows {
class IndexSecurities;
}

// The temporary index archive: "index.zip" in the user's cache folder.
QString indexArchivePath();

struct NseIndexArchiveResult {
    bool ok = false;
    QString message;   // what was extracted; on failure what failed, for the user
    int unzipCode = 0; // 0, or not 0 when the archive was refused (see download/IndexArchive.h)
};

// Fetches site + "/downloads/index.zip" and unpacks it into folder; start()
// returns at once, `finished` comes after it returned. stop() aborts the
// request in flight ("cancelled").
class NseIndexArchiveDownload : public QObject {
    Q_OBJECT
public:
    explicit NseIndexArchiveDownload(QObject* parent = nullptr);
    ~NseIndexArchiveDownload() override;

    void start(const QUrl& site, const QString& folder);
    void stop();
    bool isRunning() const { return running_; }

signals:
    void finished(const quillon::NseIndexArchiveResult& result);

private:
    void answered(const HttpResult& answer);
    void finish(NseIndexArchiveResult result);

    std::unique_ptr<HttpClient> client_;
    QPointer<HttpDownload> download_;
    QString folder_;
    bool running_ = false;
};

class NseIndexRun : public NseDayRun {
    Q_OBJECT
public:
    explicit NseIndexRun(QObject* parent = nullptr);
    ~NseIndexRun() override;

    // The newest record date of the folder's securities; invalid for a
    // folder without records (or without MetaStock files).
    static QDate newestRecord(const QString& folder);

    // The symbol of a new index security, not in taken.
    static std::string indexSymbol(const QString& name, const std::set<std::string>& taken);

    // Starts filling folder from the day after its newest record (or from
    // firstDay when it has none) to Clock::today(); returns at once,
    // `finished` comes after. NotPrepared: the folder has no records and no
    // first day was given, or the first day is outside 1900-2099 or after
    // today. The days asked for and their outcomes are the bhavcopy run's
    // (NseUpdate.h); the folder's writer is held for the run.
    void start(const QString& folder, const QDate& firstDay = QDate());
    // Asks for the given days (a gap report's folder gaps), the pending
    // list's first; days after today are left out.
    void fill(const QString& folder, const QList<QDate>& days);

private:
    void prepare() override;
    QUrl addressOf(const QDate& day) const override;
    DayAnswer store(const QDate& day, const HttpResult& answer) override;

    QDate firstDay_;
    std::unique_ptr<dayrows::IndexSecurities> securities_;
};

} // namespace quillon
