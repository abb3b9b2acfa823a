#pragma once
// Writing price records into a data folder, the one way every import does
// it (the quote import, the quote run, the NSE day and index runs, the
// datasheet).
//
//   WriterSession session;
//   if (auto opened = session.open(folder); !opened) return opened.error();
//   auto summary = importRecords(session, "BHP", records, CreateIfMissing::No);
//   // summary->stored, summary->passedOverText()
//
// A WriterSession holds the folder's writer (and so its lock: one writer at
// a time per folder, across processes) from open() to close() or its end.
// Changes to the selected security are discarded unless commit() returned
// success; leaving a security or the session without commit() drops them,
// and a security select() created for them is deleted again: a session
// given up leaves the folder as it was.
//
// What "discarded" covers: the writer stores a security's changes when a
// commit or a call that moves to another security returns; those stay.
//
// importRecords is all or nothing for its security: records are checked
// first (a date outside 1900-2099 or not a calendar date, a value that is no
// number or outside what the files can hold), the ones that fail are passed
// over and counted by why; the rest are written and committed, or, when the
// writer fails, none is (a security created for the import is deleted
// again) and the Outcome says why. A record of a date already stored
// replaces it.
#include "common/Outcome.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace metastock {
class SecurityWriter;
}

namespace quillon {

struct PriceRecord {
    int32_t date = 0; // yyyymmdd
    double open = 0, high = 0, low = 0, close = 0, volume = 0, openInterest = 0;
};

class WriterSession {
public:
    WriterSession();
    ~WriterSession(); // discards what was not committed, closes the folder
    WriterSession(const WriterSession&) = delete;
    WriterSession& operator=(const WriterSession&) = delete;

    // Opens folder (trimmed) for changes; fails when another writer has it.
    Outcome<void> open(const QString& folder);
    bool isOpen() const { return open_; }
    const QString& folder() const { return folder_; }

    bool hasSecurity(const QString& symbol) const;
    // Makes symbol the current security (the one before is discarded);
    // with a name given, creates it (daily, with that name) when the folder
    // lacks it.
    Outcome<void> select(const QString& symbol, const QString& createName = QString());
    // Stores the current security's changes and leaves it. When that fails
    // the changes are discarded.
    Outcome<void> commit();
    // Drops the current security's changes and leaves it; a security that
    // select() created is deleted again. Fails only when that security
    // cannot be deleted (it is left in the folder without records).
    Outcome<void> discard();
    // Closes the folder (bringing its index dates up to date).
    Outcome<void> close();

    // The writer itself, for the calls this class does not wrap; only while
    // open.
    metastock::SecurityWriter& writer();

private:
    std::unique_ptr<metastock::SecurityWriter> writer_;
    QString folder_;
    std::string created_;   // the symbol select() created, until commit()
    bool open_ = false;
    bool selected_ = false;
};

enum class CreateIfMissing { No, Yes };

struct ImportSummary {
    int stored = 0;
    int passedOver = 0;
    QMap<QString, int> passedOverWhy; // why ("not a number") -> how many

    // "3 rows passed over (not a number)"; empty when none was.
    QString passedOverText() const;
};

// Why a record cannot be stored; empty when it can.
QString recordProblem(const PriceRecord& record);

// progress(done, total) after each record.
using ImportProgress = std::function<void(int, int)>;

// Imports into a session already open. With CreateIfMissing::Yes a missing
// security is made with `name` (the symbol when empty).
Outcome<ImportSummary> importRecords(WriterSession& session, const QString& symbol,
                                     const std::vector<PriceRecord>& records, CreateIfMissing create,
                                     const ImportProgress& progress = {}, const QString& name = QString());

// Opens folder for this one import and closes it after.
Outcome<ImportSummary> importRecords(const QString& folder, const QString& symbol,
                                     const std::vector<PriceRecord>& records, CreateIfMissing create,
                                     const ImportProgress& progress = {});

// One edit of one stored security, all or nothing: opens folder, selects
// symbol, runs edit on the writer (a data library exception becomes the
// failure, and nothing is written), commits and closes. edit returns false
// to leave without writing anything (the Outcome is then a success).
Outcome<void> editSecurity(const QString& folder, const QString& symbol,
                           const std::function<bool(metastock::SecurityWriter&)>& edit);

} // namespace quillon
