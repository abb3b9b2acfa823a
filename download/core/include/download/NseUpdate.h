#pragma once
// The NSE bhavcopy update of a data folder: every calendar day after the date
// in the folder's values.dat up to today is asked for, each day's file is
// added to the securities of the folder that list its symbols, and values.dat
// moves on to the last day imported. The screen frmDownloadNSE and the
// command "quillon-cli nse-update" both run it.
//
// A day counts as having a file only when the answer is a real day file of
// that day: a 2xx answer, no HTML page, a ZIP archive where the address asks
// for one, the columns of a bhavcopy, and its date column (TIMESTAMP, TradDt)
// giving the day (readNseDayFile in NseDayFile.h; rows of another date are
// passed over). Any other answer is a day without a file and is passed
// over silently; a 403 ends the run as Refused (the archive turned the
// client away, and every further request would be turned away too).
//
// A stop request is looked at after each imported day.
#include "download/NseDayFile.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

namespace quillon {

class HttpClient;

struct NseRunResult {
    enum Outcome { Completed, NotPrepared, Refused, Stopped, Failed };
    Outcome outcome = Completed;
    QString message;          // Refused, Failed: what went wrong, for the user
    int daysImported = 0;
    qint64 records = 0;       // rows handed to the writer (also for symbols the folder lacks)
    qint64 recordsWritten = 0; // rows that found their security
    QDate lastImported;       // invalid when no day was imported
    int requests = 0;
};

// The checks a downloaded day file answer goes through: the file's bytes
// (unpacked when zipped), or an empty array with why set.
QByteArray nseDayFileBytes(const QByteArray& body, bool zipped, QString* why);

// Adds one parsed day file to the folder's securities through a writer the
// caller keeps (opened and closed here). Returns the rows handed on; written
// (when given) gets those that found their security.
class NseDayImporter {
public:
    NseDayImporter();
    ~NseDayImporter();
    NseDayImporter(const NseDayImporter&) = delete;
    NseDayImporter& operator=(const NseDayImporter&) = delete;

    // Throws metastock::Error when the folder cannot be opened.
    qint64 import(const QString& folder, const QDate& day, const NseDayFile& file, qint64* written = nullptr);

private:
    struct Impl;
    Impl* d;
};

class NseBhavcopyRun : public QObject {
    Q_OBJECT
public:
    explicit NseBhavcopyRun(QObject* parent = nullptr);
    ~NseBhavcopyRun() override;

    // Runs the update of folder (trimmed) up to Clock::today().
    NseRunResult run(const QString& folder);
    void requestStop() { stopRequested_ = true; }
    bool isRunning() const { return running_; }

    // The log line of an imported day: its short date and " Updated.".
    static QString logLine(const QDate& day);

signals:
    void dayImported(const QDate& day, const QString& line);

private:
    bool stopRequested_ = false;
    bool running_ = false;
    NseDayImporter importer_;
};

} // namespace quillon
