/*
 * Writes price records into a security of a folder, keeping all changes to it or none.
 * WriterSession wraps the metastock writer and turns its exceptions into Outcome values; the order
 * is open, select, changes through writer(), then commit or discard, and close. The flags open_
 * and selected_ and the symbol in created_ record how far that went, and discard() undoes a
 * selection by them. importRecords and editSecurity run this order, on the caller's session or on
 * one made for the call.
 */
#include "common/RecordImport.h"

#include <metastock/DateNumber.h>
#include <metastock/Error.h>
#include <metastock/Limits.h>
#include <metastock/SecurityWriter.h>

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <exception>
#include <utility>

namespace quillon {

namespace {

QString messageOf(const std::exception& e)
{
    return QString::fromStdString(e.what());
}

} // namespace

WriterSession::WriterSession() = default;

// Uncommitted changes are dropped, not saved, when a session goes away; the early returns in
// editSecurity rely on this. Failures are swallowed because a destructor must not throw and has
// nobody to report to.
WriterSession::~WriterSession()
{
    (void)discard();
    if (open_) {
        try {
            writer_->CloseFolder();
        } catch (const std::exception&) {
        }
    }
}

Outcome<void> WriterSession::open(const QString& folder)
{
    // Opening another folder closes the former one first, which also gives up an uncommitted
    // selection.
    if (open_) {
        auto closed = close();
        if (!closed)
            return closed;
    }
    folder_ = folder.trimmed();
    if (!writer_)
        writer_ = std::make_unique<metastock::SecurityWriter>();
    try {
        writer_->OpenFolder(folder_.toStdString());
    } catch (const std::exception& e) {
        return Failure(messageOf(e));
    }
    // Set only once OpenFolder has succeeded, so after a failed open select() refuses to work.
    open_ = true;
    return Success();
}

bool WriterSession::hasSecurity(const QString& symbol) const
{
    if (!open_)
        return false;
    // A lookup that throws counts as "no", the same answer as with no folder open.
    try {
        return writer_->SecurityExists(symbol.trimmed().toStdString());
    } catch (const std::exception&) {
        return false;
    }
}

// Makes one security current. It is created only when createName is not empty and the symbol does
// not exist yet; otherwise the symbol goes straight to SelectSecurity.
Outcome<void> WriterSession::select(const QString& symbolText, const QString& createName)
{
    if (!open_)
        return Failure(QStringLiteral("No folder is open for changes."));
    // One selection at a time: changes to the former one that were not committed are lost here.
    if (auto discarded = discard(); !discarded)
        return discarded;
    const std::string symbol = symbolText.trimmed().toStdString();
    try {
        if (!createName.isEmpty() && !writer_->SecurityExists(symbol)) {
            writer_->CreateSecurity(symbol, createName.toStdString(), 1);
            // Remembered so that discard() can delete a security this session made; one that
            // already existed is not noted here.
            created_ = symbol;
        } else
            writer_->SelectSecurity(symbol);
    } catch (const std::exception& e) {
        return Failure(messageOf(e));
    }
    selected_ = true;
    return Success();
}

// Succeeds without doing anything when nothing is selected. On failure it discards by itself,
// including a newly created security, so callers need no discard() of their own.
Outcome<void> WriterSession::commit()
{
    if (!selected_)
        return Success();
    try {
        writer_->Flush();
        writer_->CloseSecurity();
    } catch (const std::exception& e) {
        const QString why = messageOf(e);
        if (auto discarded = discard(); !discarded)
            return Failure(why + QLatin1Char('\n') + discarded.error());
        return Failure(why);
    }
    selected_ = false;
    created_.clear();
    return Success();
}

Outcome<void> WriterSession::discard()
{
    if (!selected_)
        return Success();
    // Cleared first, so that a second call does nothing even if a step below fails.
    selected_ = false;
    // Each step has its own try, so a failure in one does not keep the next from running. Only a
    // failed deletion is reported, since it leaves an empty security behind.
    try {
        writer_->DiscardChanges();
    } catch (const std::exception&) {
    }
    try {
        writer_->CloseSecurity();
    } catch (const std::exception&) {
    }
    if (created_.empty())
        return Success();
    // Emptied before the attempt, so a failed deletion is not tried again later.
    const std::string created = std::exchange(created_, std::string());
    try {
        writer_->DeleteSecurity(created);
    } catch (const std::exception& e) {
        return Failure(QStringLiteral("The security %1, made for changes that were then given up, could not be "
                                      "removed again and is left without records: %2")
                           .arg(QString::fromStdString(created), messageOf(e)));
    }
    return Success();
}

Outcome<void> WriterSession::close()
{
    (void)discard();
    if (!open_)
        return Success();
    // Cleared before the attempt, so the destructor does not repeat a CloseFolder that failed.
    open_ = false;
    try {
        writer_->CloseFolder();
    } catch (const std::exception& e) {
        return Failure(messageOf(e));
    }
    return Success();
}

// Needs an earlier open(), which creates the writer; before that the pointer is null.
metastock::SecurityWriter& WriterSession::writer()
{
    return *writer_;
}

QString ImportSummary::passedOverText() const
{
    if (passedOver == 0)
        return QString();
    QStringList why;
    // Counts appear only when there are several reasons: "5 rows passed over (not a date)", but "5
    // rows passed over (3 not a date, 2 out of range)".
    for (auto it = passedOverWhy.cbegin(); it != passedOverWhy.cend(); ++it)
        why << (passedOverWhy.size() > 1 ? QStringLiteral("%1 %2").arg(it.value()).arg(it.key()) : it.key());
    return QStringLiteral("%1 %2 passed over (%3)")
        .arg(QLocale::c().toString(passedOver), passedOver == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
             why.join(QStringLiteral(", ")));
}

// Gives the reason a record cannot be stored, or an empty string. The first problem found wins, so
// a row is counted under one reason only.
QString recordProblem(const PriceRecord& r)
{
    if (!metastock::isStorableDate(r.date))
        return QStringLiteral("not a date");
    for (double v : {r.open, r.high, r.low, r.close, r.volume, r.openInterest}) {
        // Has to come before the range test: NaN compares false with the limit and would slip
        // through.
        if (!std::isfinite(v))
            return QStringLiteral("not a number");
        if (std::fabs(v) >= metastock::kValueLimit)
            return QStringLiteral("out of range");
    }
    return QString();
}

Outcome<ImportSummary> importRecords(WriterSession& session, const QString& symbol,
                                     const std::vector<PriceRecord>& records, CreateIfMissing create,
                                     const ImportProgress& progress, const QString& name)
{
    ImportSummary summary;
    // An empty name tells select() not to create; without a given name the symbol serves as one.
    const QString createName = create == CreateIfMissing::Yes ? (name.isEmpty() ? symbol.trimmed() : name) : QString();
    if (auto selected = session.select(symbol, createName); !selected)
        return Failure(selected.error());
    // All or nothing: a security made for the import goes again when it
    // fails (the session's discard deletes it).
    auto undo = [&](const QString& why) -> Outcome<ImportSummary> {
        if (auto discarded = session.discard(); !discarded)
            return Failure(why + QLatin1Char('\n') + discarded.error());
        return Failure(why);
    };
    const int n = int(records.size());
    int done = 0;
    try {
        for (const PriceRecord& r : records) {
            // Passed-over rows count as well, so progress reaches n of n.
            ++done;
            const QString problem = recordProblem(r);
            if (!problem.isEmpty()) {
                ++summary.passedOver;
                ++summary.passedOverWhy[problem];
            } else {
                session.writer().AddRecord(r.date, 0, r.open, r.high, r.low, r.close, r.volume, r.openInterest);
                ++summary.stored;
            }
            if (progress)
                progress(done, n);
        }
    } catch (const std::bad_alloc&) {
        return undo(QStringLiteral("There is not enough memory for the import."));
    } catch (const std::exception& e) {
        return undo(messageOf(e));
    }
    // No undo() here, because a failed commit() has already discarded.
    if (auto committed = session.commit(); !committed)
        return Failure(committed.error());
    return summary;
}

Outcome<ImportSummary> importRecords(const QString& folder, const QString& symbol,
                                     const std::vector<PriceRecord>& records, CreateIfMissing create,
                                     const ImportProgress& progress)
{
    WriterSession session;
    if (auto opened = session.open(folder); !opened)
        return Failure(opened.error());
    auto summary = importRecords(session, symbol, records, create, progress);
    if (!summary)
        return summary;
    // Closed explicitly, because the destructor would swallow the error.
    if (auto closed = session.close(); !closed)
        return Failure(closed.error());
    return summary;
}

Outcome<void> editSecurity(const QString& folder, const QString& symbol,
                           const std::function<bool(metastock::SecurityWriter&)>& edit)
{
    WriterSession session;
    if (auto opened = session.open(folder); !opened)
        return opened;
    if (auto selected = session.select(symbol); !selected)
        return selected;
    try {
        // An edit that returns false gives up without an error: the session's destructor discards
        // the changes and closes the folder.
        if (!edit(session.writer()))
            return Success();
    } catch (const std::exception& e) {
        return Failure(messageOf(e));
    }
    if (auto committed = session.commit(); !committed)
        return committed;
    return session.close();
}

} // namespace quillon
