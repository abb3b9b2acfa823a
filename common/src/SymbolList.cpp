#include "common/SymbolList.h"

#include "common/Csv.h"
#include "common/SideFiles.h"
#include "common/Windows1252.h"

#include <QFile>
#include <QStringList>

namespace quillon {

QList<SymbolEntry> SymbolEntries;
int SymbolCount = 0;

QString SymbolListPath()
{
    return SideFiles::symbolList();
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
    // One stream of fields: blanks around a field are dropped, a line of
    // blanks holds none, and a quote left open ends at the line end, so one
    // broken line cannot swallow the rest. The file is ANSI text
    // (Windows-1252); one saved with a UTF-8 byte order mark is read as
    // UTF-8.
    CsvFormat format;
    format.quotedLineEnds = false;
    CsvReader reader(file.readAll(), format);
    file.close();
    QStringList fields;
    QByteArrayView field;
    while (reader.readField(field))
        fields << (reader.hadByteOrderMark() ? QString::fromUtf8(field) : fromWindows1252(field));
    // Three fields make a record. Fields left over at the end of the file
    // make no record.
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        SymbolEntries.append(SymbolEntry{fields.at(i + 2).trimmed(), fields.at(i + 1).trimmed(),
                                         fields.at(i).trimmed()});
    }
    SymbolCount = static_cast<int>(SymbolEntries.size());
}

} // namespace quillon
