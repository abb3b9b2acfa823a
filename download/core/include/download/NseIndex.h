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
// name may have), and found again by that name on later runs.
#include "download/NseUpdate.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>

#include <set>
#include <string>

namespace quillon {

// The temporary index archive: "index.zip" in the user's cache folder.
QString indexArchivePath();

struct NseIndexArchiveResult {
    bool ok = false;
    QString message;   // what was extracted; on failure what failed, for the user
    int unzipCode = 0; // 0, or not 0 when the archive was refused (see download/IndexArchive.h)
};

// Fetches site + "/downloads/index.zip" and unpacks it into folder.
NseIndexArchiveResult downloadIndexArchive(const QUrl& site, const QString& folder);

class NseIndexRun : public QObject {
    Q_OBJECT
public:
    explicit NseIndexRun(QObject* parent = nullptr);

    // The newest record date of the folder's securities; invalid for a
    // folder without records (or without MetaStock files).
    static QDate newestRecord(const QString& folder);

    // The symbol of a new index security, not in taken.
    static std::string indexSymbol(const QString& name, const std::set<std::string>& taken);

    // Fills folder from the day after its newest record (or from firstDay
    // when it has none) to Clock::today(). NotPrepared: the folder has no
    // records and no first day was given.
    NseRunResult run(const QString& folder, const QDate& firstDay = QDate());
    void requestStop() { stopRequested_ = true; }
    bool isRunning() const { return running_; }

signals:
    void dayImported(const QDate& day, const QString& line);

private:
    bool stopRequested_ = false;
    bool running_ = false;
};

} // namespace quillon
