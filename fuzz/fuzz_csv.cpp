// Fuzz target: the CSV reader, and the writer's round trip: rows read from
// any text, written out and read again, are the same rows.
#include "FuzzSupport.h"

#include "common/Csv.h"

#include <QList>

namespace {

QList<QList<QByteArray>> readAll(const QByteArray& text, const quillon::CsvFormat& format)
{
    quillon::CsvReader reader(text, format);
    QList<QList<QByteArray>> rows;
    QList<QByteArrayView> cells;
    while (reader.readRow(cells)) {
        QList<QByteArray> row;
        for (const QByteArrayView c : cells)
            row << c.toByteArray();
        rows << row;
        fuzzsupport::check(reader.line() >= 1, "a row before line 1");
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the format.
    quillon::CsvFormat format;
    format.separator = (data[0] & 1) ? ';' : ',';
    format.trimBlanks = (data[0] & 2) != 0;
    format.quotedLineEnds = (data[0] & 4) != 0;
    const QByteArray text = fuzzsupport::bytes(data + 1, size - 1);
    const QList<QList<QByteArray>> rows = readAll(text, format);

    // The flat stream gives the same fields.
    {
        quillon::CsvReader reader(text, format);
        QByteArrayView field;
        qsizetype count = 0;
        while (reader.readField(field))
            ++count;
        qsizetype expected = 0;
        for (const auto& r : rows)
            expected += r.size();
        fuzzsupport::check(count == expected, "the field stream and the rows differ");
    }

    // Only quotedLineEnds keeps line ends inside a field, so the round trip
    // is checked with it on.
    quillon::CsvFormat back = format;
    back.quotedLineEnds = true;
    quillon::CsvWriter writer(format.separator);
    for (const auto& r : rows) {
        for (const QByteArray& f : r)
            writer.addField(QByteArrayView(f));
        writer.endRow();
    }
    const QList<QList<QByteArray>> again = readAll(writer.bytes(), back);
    fuzzsupport::check(again == rows, "the written rows read back differently");
    return 0;
}
