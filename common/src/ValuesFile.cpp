/*
 * Keeps a single date as text in a data folder's values.dat. write() formats it with datePattern()
 * and parse() tries that same pattern first, so a date reads back as long as the regional settings
 * stay the same. An invalid QDate stands for a file that cannot be opened, is empty or holds no
 * recognisable date.
 */
#include "common/ValuesFile.h"

#include "common/FileSave.h"
#include "common/Regional.h"
#include "common/SideFiles.h"
#include "common/Windows1252.h"

#include <QFile>
#include <QRegularExpression>

namespace quillon {

QString ValuesFile::datePattern()
{
    const RegionalSettings& regional = Regional::current();
    QString separator = regional.dateSeparator;
    if (separator.isEmpty())
        separator = QStringLiteral("/");

    // The order of the fields as the short pattern gives them; day, month,
    // year where the pattern leaves one out.
    QString order;
    // Only the first d, M and y count; repeats and other characters are skipped. "M/d/yy" gives
    // the order "Mdy", which with the separator "/" becomes "MM/dd/yyyy": the widths are fixed,
    // whatever the short pattern uses.
    for (const QChar c : regional.shortDatePattern) {
        const QChar field = c == u'd' ? u'd' : c == u'M' ? u'M' : c == u'y' ? u'y' : QChar();
        if (!field.isNull() && !order.contains(field))
            order += field;
    }
    for (const QChar field : {QChar(u'd'), QChar(u'M'), QChar(u'y')}) {
        if (!order.contains(field))
            order += field;
    }

    QString pattern;
    for (const QChar field : order) {
        if (!pattern.isEmpty())
            pattern += separator;
        pattern += field == u'd' ? QStringLiteral("dd") : field == u'M' ? QStringLiteral("MM")
                                                                         : QStringLiteral("yyyy");
    }
    return pattern;
}

QString ValuesFile::dateText(const QDate& date)
{
    return date.isValid() ? date.toString(datePattern()) : QString();
}

QDate ValuesFile::parse(const QString& text)
{
    QString first = text;
    // Cuts at the first comma or line end, so "31/12/2024,5" is read as "31/12/2024".
    const qsizetype end = first.indexOf(QRegularExpression(QStringLiteral("[,\r\n]")));
    if (end >= 0)
        first.truncate(end);
    first = first.trimmed();
    if (first.isEmpty())
        return QDate();
    QDate date = Regional::parseDate(first, datePattern());
    // Text that does not fit the written form gets a second try with parseDate()'s own rules.
    if (!date.isValid())
        date = Regional::parseDate(first);
    return date;
}

QDate ValuesFile::read(const QString& dataFolder)
{
    QFile file(SideFiles::valuesFile(dataFolder));
    if (!file.open(QIODevice::ReadOnly))
        return QDate();
    // One line is all the file holds; a little more is read to find its end.
    const QByteArray bytes = file.read(4096);
    return parse(fromWindows1252(bytes));
}

Outcome<void> ValuesFile::write(const QString& dataFolder, const QDate& date)
{
    const QString path = SideFiles::valuesFile(dataFolder);
    // Checked before saving, because dateText() turns an invalid date into empty text and the file
    // would be left with a bare line end.
    if (!date.isValid())
        return Failure(QStringLiteral("Cannot save the file \"%1\": the date is not valid.").arg(path));
    return saveWholeTextFile(path, dateText(date) + QStringLiteral("\r\n"), TextEncoding::Windows1252);
}

} // namespace quillon
