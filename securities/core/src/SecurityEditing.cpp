/*
 * Wraps the library's reader and writer in calls that each run one session: open the folder, work
 * on a security, close. Library exceptions do not leave these functions; the handlers close what
 * is open and turn the error into a Failure or, for the name list, into a shorter list.
 * trimRecords is built from findSecurity, a writer session and findSecurity again, one after the
 * other, so the reader has let go of the folder before the writer opens it.
 */
#include "securities/core/SecurityEditing.h"

#include "common/Dates.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

namespace quillon {

namespace {

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// Two separate try blocks, because the error may have come before a security was open: a
// CloseSecurity that throws must not keep CloseFolder from running. One template serves both the
// reader and the writer.
template <typename Library>
void closeQuietly(Library& library)
{
    try {
        library.CloseSecurity();
    } catch (const metastock::Error&) {
    }
    try {
        library.CloseFolder();
    } catch (const metastock::Error&) {
    }
}

} // namespace

QStringList securityNames(metastock::SecurityReader& reader, const QString& folder)
{
    // Declared outside the try block, so the names read before an error are still returned.
    QStringList names;
    try {
        reader.OpenFolder(folder.toStdString());
        while (reader.SecuritiesLeft() >= 1) {
            reader.MoveNextSecurity();
            names << fromStd(reader.GetSecurityName()).trimmed();
        }
        reader.CloseFolder();
    } catch (const metastock::Error&) {
        closeQuietly(reader);
    }
    return names;
}

Outcome<SecurityInfo> findSecurity(metastock::SecurityReader& reader, const QString& folder, SecurityKey key,
                                   const QString& text)
{
    try {
        reader.OpenFolder(folder.toStdString());
        const std::string wanted = text.trimmed().toStdString();
        if (key == SecurityKey::Name)
            reader.SelectSecurityByName(wanted);
        else
            reader.SelectSecurity(wanted);
        // Everything is copied out while the security is selected; the result does not depend on
        // the session closed below.
        SecurityInfo info;
        info.name = fromStd(reader.GetSecurityName());
        info.symbol = fromStd(reader.GetSymbol());
        info.firstDate = reader.GetFirstDate();
        info.lastDate = reader.GetLastDate();
        info.records = reader.GetRecordCount();
        reader.CloseSecurity();
        reader.CloseFolder();
        return info;
    } catch (const metastock::Error& e) {
        closeQuietly(reader);
        // The closing catches its own errors, so e is still the first failure and its text is the
        // one reported.
        return Failure(fromStd(e.what()));
    }
}

Outcome<void> changeSecurity(metastock::SecurityWriter& writer, const QString& folder, const QString& symbol,
                             const QString& newName, const QString& newSymbol)
{
    try {
        writer.OpenFolder(folder.toStdString());
        writer.ChangeSecurity(symbol.trimmed().toStdString(), newName.trimmed().toStdString(),
                              newSymbol.trimmed().toStdString());
        writer.CloseFolder();
        return Success();
    } catch (const metastock::Error& e) {
        closeQuietly(writer);
        return Failure(fromStd(e.what()));
    }
}

Outcome<void> deleteSecurity(metastock::SecurityWriter& writer, const QString& folder, const QString& symbol)
{
    try {
        writer.OpenFolder(folder.toStdString());
        writer.DeleteSecurity(symbol.trimmed().toStdString());
        writer.CloseFolder();
        return Success();
    } catch (const metastock::Error& e) {
        closeQuietly(writer);
        return Failure(fromStd(e.what()));
    }
}

Outcome<int32_t> trimRecords(metastock::SecurityReader& reader, metastock::SecurityWriter& writer,
                             const QString& folder, SecurityKey key, const QString& text, const QDate& date,
                             TrimSide side)
{
    // Tested before anything is opened, since the date becomes one end of the range deleted below.
    if (!date.isValid())
        return Failure(QStringLiteral("The date is not valid."));
    const Outcome<SecurityInfo> found = findSecurity(reader, folder, key, text);
    if (!found)
        return Failure(found.error());
    const SecurityInfo& before = *found;
    const int32_t day = dateNumber(date);
    // With records from 20100104 to 20121231 and the date 20120101, Before gives 20100104 to
    // 20120101 and After gives 20120101 to 20121231. With 20090101, Before gives a range whose
    // start lies after its end, which holds no date.
    const int32_t from = side == TrimSide::Before ? before.firstDate : day;
    const int32_t to = side == TrimSide::Before ? day : before.lastDate;
    try {
        writer.OpenFolder(folder.toStdString());
        // The writer needs its own selection by the same key and text; the reader's ended with its
        // session.
        const std::string wanted = text.trimmed().toStdString();
        if (key == SecurityKey::Name)
            writer.SelectSecurityByName(wanted);
        else
            writer.SelectSecurity(wanted);
        writer.DeleteRecords(std::to_string(from), std::to_string(to));
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const metastock::Error& e) {
        closeQuietly(writer);
        return Failure(fromStd(e.what()));
    }
    // The number deleted is the difference of two record counts: 100 before and 40 after give 60.
    const Outcome<SecurityInfo> after = findSecurity(reader, folder, key, text);
    return after ? before.records - after->records : 0;
}

} // namespace quillon
