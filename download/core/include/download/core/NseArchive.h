#pragma once
// Addresses and requests of the NSE archive.
//
// The day file's address is a template setting with the fields {YYYY},
// {MM}, {MMM} (JAN ... DEC), {DD} (two digits) and {D} (no leading zero):
//   "NseClassicDayUrl"  days before "NseUdiffFrom" (yyyy-mm-dd, 2024-07-08)
//   "NseUdiffDayUrl"    days from it on
//   "NseIndexDayUrl"    the index closing file of a day
// An address ending in ".zip" answers a ZIP archive holding the file.
// Requests go one after another, "NseSpacingMs" (334) apart at the least
// (queued in the client), with a browser's headers: the "UserAgent"
// setting, Accept "*/*", Accept-Language "en-US,en;q=0.9" and the
// exchange's site as Referer.
#include "download/core/HttpClient.h"

#include <QDate>
#include <QString>
#include <QUrl>

namespace quillon {

// template with the fields filled from day.
QString expandDateTemplate(const QString& pattern, const QDate& day);

// The address of a day's bhavcopy, from the settings.
QUrl nseDayFileUrl(const QDate& day);
// The address of a day's index closing file, from the settings.
QUrl nseIndexFileUrl(const QDate& day);
// The first day of the newer bhavcopy layout ("NseUdiffFrom").
QDate nseUdiffFrom();
// Whether an address asks for a ZIP archive.
bool isZipAddress(const QUrl& url);

// Starts the archive's requests through the client, spaced by
// "NseSpacingMs" per host, with the archive's headers.
class NseRequester {
public:
    explicit NseRequester(HttpClient& client);
    HttpDownload* get(const QUrl& url);

private:
    HttpClient& client_;
    std::chrono::milliseconds spacing_;
};

} // namespace quillon
