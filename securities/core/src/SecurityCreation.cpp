/*
 * Checks the texts and the start date of new securities and creates the securities through the
 * library's writer. createSecurities does not call the checks itself; library errors thrown during
 * its run come back in the result's status. The date goes to values.dat last, after the folder has
 * been closed, so a run that failed leaves that file alone.
 */
#include "securities/core/SecurityCreation.h"

#include "common/Regional.h"
#include "common/ValuesFile.h"
#include "common/Windows1252.h"

#include <metastock/Error.h>
#include <metastock/Limits.h>
#include <metastock/SecurityWriter.h>

namespace quillon {

namespace {

bool storable(const QDate& date)
{
    return date.isValid() && date.year() >= metastock::kFirstYear && date.year() <= metastock::kLastYear;
}

// The length counts UTF-16 units. For a text that passes the last test this is also its stored
// length, as Windows-1252 takes one byte for a character.
Outcome<void> checkText(const QString& text, const char* what, qsizetype most)
{
    const QString kind = QString::fromLatin1(what);
    if (text.isEmpty())
        return Failure(QStringLiteral("The %1 is empty.").arg(kind));
    if (text.size() > most)
        return Failure(QStringLiteral("The %1 \"%2\" is longer than %3 characters.").arg(kind, text).arg(most));
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return Failure(QStringLiteral("The %1 \"%2\" holds a control character.").arg(kind, text));
    bool ok = false;
    toWindows1252(text, &ok);
    if (!ok)
        return Failure(QStringLiteral("The %1 \"%2\" holds characters a data folder cannot store.").arg(kind, text));
    return Success();
}

} // namespace

QDate parseFromDate(const QString& text)
{
    const QString t = text.trimmed();
    // The regional pattern goes first, so a text that both patterns accept is read by this one.
    QDate date = Regional::parseDate(t);
    if (!date.isValid())
        date = Regional::parseDate(t, ValuesFile::datePattern());
    return storable(date) ? date : QDate();
}

QString defaultFromDateText()
{
    return ValuesFile::dateText(QDate(2004, 1, 1));
}

Outcome<void> checkSymbol(const QString& symbol)
{
    return checkText(symbol, "symbol", metastock::kMaxSymbolLength);
}

Outcome<void> checkName(const QString& name)
{
    return checkText(name, "name", metastock::kMaxNameLength);
}

CreationResult createSecurities(metastock::SecurityWriter& writer, const QString& folder,
                                const QList<NewSecurity>& securities, const QDate& from)
{
    CreationResult result;
    const int32_t date = dateNumber(from);
    const std::string dateText = std::to_string(date);
    const QString dataFolder = folder.trimmed();
    try {
        writer.OpenFolder(dataFolder.toStdString());
        for (const NewSecurity& s : securities) {
            const std::string symbol = s.symbol.trimmed().toStdString();
            // A symbol listed twice is therefore made twice, the second replacing the first, and
            // created counts both.
            if (writer.SecurityExists(symbol))
                writer.DeleteSecurity(symbol);
            const QString name = s.name.trimmed();
            // An empty name falls back to the symbol.
            writer.CreateSecurity(symbol, name.isEmpty() ? symbol : name.toStdString(), 1);
            writer.AddRecord(date, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
            writer.DeleteRecord(dateText);
            writer.CloseSecurity();
            // Counted only once closed: when the third security fails at any step, created is 2.
            ++result.created;
        }
        writer.CloseFolder();
    } catch (const metastock::Error& e) {
        result.status = Failure(QString::fromStdString(e.what()));
        // The folder is not left open: another writer (a script, the next
        // run) could not open it while this one holds it.
        try {
            // A second error here is dropped, so that status keeps the one that stopped the run.
            writer.CloseFolder();
        } catch (const metastock::Error&) {
        }
        return result;
    }
    // A failure here comes with the full created count, so callers must look at status and not at
    // the count alone.
    result.status = ValuesFile::write(dataFolder, from);
    return result;
}

} // namespace quillon
