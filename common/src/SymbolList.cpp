#include "common/SymbolList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <array>

namespace quillon {

QList<SymbolEntry> SymbolEntries;
int SymbolCount = 0;

namespace {

const QString FileName = QStringLiteral("symbols.csv");

// The file is ANSI text: Windows-1252, which is Latin-1 but for 0x80-0x9F.
// A file saved with a UTF-8 byte order mark is read as UTF-8.
QString decodeAnsi(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    static constexpr std::array<char16_t, 32> high = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        text += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return text;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isLineEnd(QChar c) { return c == u'\n' || c == u'\r'; }

// The file as one stream of fields: a comma or a line end ends a field; a
// field in double quotes may hold commas (and "" for a quote); blanks around
// a field are dropped, and text between a closing quote and the next comma
// is ignored. A line holding nothing but blanks holds no field. An unclosed
// quote ends at the line end, so one broken line cannot swallow the rest.
QStringList fieldStream(const QString& text)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool lineHasField = false;  // a comma on this line promises another field
    while (i < n) {
        while (i < n && isBlank(text.at(i)))
            ++i;
        if (i < n && isLineEnd(text.at(i)) && !lineHasField) {
            ++i;  // an empty line
            continue;
        }
        if (i >= n && !lineHasField)
            break;

        QString field;
        if (i < n && text.at(i) == u'"') {
            ++i;
            while (i < n && !isLineEnd(text.at(i))) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
            while (i < n && text.at(i) != u',' && !isLineEnd(text.at(i)))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i) != u',' && !isLineEnd(text.at(i)))
                ++i;
            field = text.mid(start, i - start).trimmed();
        }
        fields << field;

        if (i < n && text.at(i) == u',') {
            lineHasField = true;
            ++i;
        } else {
            lineHasField = false;
            if (i < n && text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            if (i < n)
                ++i;
        }
    }
    return fields;
}

} // namespace

QString SymbolListPath()
{
    const QString programFolder = QDir(QCoreApplication::applicationDirPath()).filePath(FileName);
    QStringList candidates{programFolder};
#ifdef QUILLON_DATA_DIR
    candidates << QDir(QStringLiteral(QUILLON_DATA_DIR)).filePath(FileName);
#endif
    for (const QString& path : std::as_const(candidates))
        if (QFileInfo(path).isFile())
            return path;
    return programFolder;
}

void ReadSymbolList()
{
    ReadSymbolList(SymbolListPath());
}

void ReadSymbolList(const QString& path)
{
    SymbolEntries.clear();
    SymbolCount = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList fields = fieldStream(decodeAnsi(file.readAll()));
    file.close();
    // Three fields make a record. Fields left over at the end of the file
    // make no record.
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        SymbolEntries.append(SymbolEntry{fields.at(i + 2).trimmed(), fields.at(i + 1).trimmed(),
                                         fields.at(i).trimmed()});
    }
    SymbolCount = static_cast<int>(SymbolEntries.size());
}

} // namespace quillon
