// The CSV reader (as rows and as a flat stream of fields) and the writer,
// whose output the reader takes back unchanged.
#include "common/Csv.h"

#include <QtTest>

using namespace quillon;

using Rows = QList<QByteArrayList>;

// The reader's table is run twice per row, through readRow and through readField, and the writer's
// output is read back, so a change to quoting on one side shows up against the other.
class CsvTest : public QObject {
    Q_OBJECT
private slots:
    void reader_data();
    void reader();
    void writer_data();
    void writer();
    void writerEncodings();
};

void CsvTest::reader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("separator");
    QTest::addColumn<bool>("trimBlanks");
    QTest::addColumn<bool>("quotedLineEnds");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<int>>("lines");  // the line each row starts on
    QTest::addColumn<int>("flaw");
    QTest::addColumn<int>("flawLine");

    const int none = int(CsvReader::Flaw::None);
    const int unclosed = int(CsvReader::Flaw::UnclosedQuote);
    const int after = int(CsvReader::Flaw::TextAfterQuote);

    QTest::newRow("LF") << QByteArray("a,b,c\nd,e,f\n") << ',' << true << true
                        << Rows{{"a", "b", "c"}, {"d", "e", "f"}} << QList<int>{1, 2} << none << 0;
    QTest::newRow("CR LF, last line without its line end")
        << QByteArray("a,b\r\nc,d") << ',' << true << true << Rows{{"a", "b"}, {"c", "d"}}
        << QList<int>{1, 2} << none << 0;
    QTest::newRow("CR only") << QByteArray("a,b\rc,d\r") << ',' << true << true
                             << Rows{{"a", "b"}, {"c", "d"}} << QList<int>{1, 2} << none << 0;
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd") << ',' << true << true
                                     << Rows{{"a"}, {"b"}, {"c"}, {"d"}} << QList<int>{1, 2, 3, 4}
                                     << none << 0;
    // The literal is split after the mark because D is a hexadecimal digit and would otherwise
    // become part of the \xBF escape. The mark must not appear in the first field.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "Date,Open\n") << ',' << true
                                     << true << Rows{{"Date", "Open"}} << QList<int>{1} << none << 0;
    // The third field is four quotes in the text: the outer two enclose it and the inner pair
    // stands for one quote.
    QTest::newRow("quoted separator and doubled quotes")
        << QByteArray("\"x, y\",\"say \"\"hi\"\"\",\"\"\"\"\n") << ',' << true << true
        << Rows{{"x, y", "say \"hi\"", "\""}} << QList<int>{1} << none << 0;
    QTest::newRow("quoted line ends kept, lines still counted")
        << QByteArray("\"two\r\nlines\",\"and\rthree\nmore\"\nc,d\n") << ',' << true << true
        << Rows{{"two\r\nlines", "and\rthree\nmore"}, {"c", "d"}} << QList<int>{1, 5} << none << 0;
    QTest::newRow("open quote ends at the line end")
        << QByteArray("x\n\"open,b\r\nc,d\n") << ',' << true << false
        << Rows{{"x"}, {"open,b"}, {"c", "d"}} << QList<int>{1, 2, 3} << unclosed << 2;
    QTest::newRow("open quote runs to the end of the text")
        << QByteArray("a,\"rest\nmore") << ',' << true << true << Rows{{"a", "rest\nmore"}}
        << QList<int>{1} << unclosed << 1;
    QTest::newRow("text after a closing quote is passed over")
        << QByteArray("a\n\"The \"\"Best\"\" Co\" ignored,b\n") << ',' << true << true
        << Rows{{"a"}, {"The \"Best\" Co", "b"}} << QList<int>{1, 2} << after << 2;
    QTest::newRow("empty and blank lines hold no row")
        << QByteArray("\n\na,b\n \t \n\r\nc\n\n") << ',' << true << true << Rows{{"a", "b"}, {"c"}}
        << QList<int>{3, 6} << none << 0;
    // The last row is a lone separator without a line end and still gives two empty fields.
    QTest::newRow("a separator at the line end promises an empty field")
        << QByteArray("a,\n,b\n,") << ',' << true << true << Rows{{"a", ""}, {"", "b"}, {"", ""}}
        << QList<int>{1, 2, 3} << none << 0;
    QTest::newRow("blanks around dropped, inside quotes kept")
        << QByteArray("  a b  ,\t\" b \" ,c\t\n") << ',' << true << true
        << Rows{{"a b", " b ", "c"}} << QList<int>{1} << none << 0;
    // Without trimming, a line of three blanks is a row with one field, whereas the trimming
    // reader above skips such a line.
    QTest::newRow("blanks kept when not trimmed")
        << QByteArray(" a , b \n   \n") << ',' << false << true << Rows{{" a ", " b "}, {"   "}}
        << QList<int>{1, 2} << none << 0;
    // A line holding only a pair of quotes is a row with one empty field, unlike an empty line,
    // which is no row. The writer depends on this difference.
    QTest::newRow("empty quoted fields") << QByteArray("\"\",\"\"\n\"\"\n") << ',' << true << true
                                         << Rows{{"", ""}, {""}} << QList<int>{1, 2} << none << 0;
    // A quote opens a quoted field only at its start, so here the comma still separates and both
    // quotes are kept as text.
    QTest::newRow("a quote inside a field is text")
        << QByteArray("ab\"c,5\"\n") << ',' << true << true << Rows{{"ab\"c", "5\""}}
        << QList<int>{1} << none << 0;
    QTest::newRow("semicolons") << QByteArray("a;\"b;c\";d,e\n") << ';' << true << true
                                << Rows{{"a", "b;c", "d,e"}} << QList<int>{1} << none << 0;
    // A tab that separates is not a blank to be dropped: the two in a row enclose an empty field.
    QTest::newRow("tabs, blanks still dropped") << QByteArray("a\t b \t\tc\n") << '\t' << true
                                                << true << Rows{{"a", "b", "", "c"}}
                                                << QList<int>{1} << none << 0;
    QTest::newRow("empty text") << QByteArray() << ',' << true << true << Rows{} << QList<int>{}
                                << none << 0;
    QTest::newRow("only a byte-order mark and blank lines")
        << QByteArray("\xEF\xBB\xBF\r\n  \r\n") << ',' << true << true << Rows{} << QList<int>{}
        << none << 0;
}

void CsvTest::reader()
{
    QFETCH(QByteArray, text);
    QFETCH(char, separator);
    QFETCH(bool, trimBlanks);
    QFETCH(bool, quotedLineEnds);
    QFETCH(Rows, rows);
    QFETCH(QList<int>, lines);
    QFETCH(int, flaw);
    QFETCH(int, flawLine);
    const CsvFormat format{separator, trimBlanks, quotedLineEnds};
    const QByteArray original = text;

    // As rows.
    {
        CsvReader reader(text, format);
        Rows got;
        QList<int> gotLines;
        QList<QByteArrayView> fields;
        while (reader.readRow(fields)) {
            QByteArrayList row;
            // The fields are views, so they are copied before the next readRow call can change
            // what they point to.
            for (QByteArrayView f : std::as_const(fields))
                row << f.toByteArray();
            got << row;
            // line() is asked after the row has been read and must still give the line where the
            // row began, even if quoted line ends carried it further.
            gotLines << int(reader.line());
        }
        QCOMPARE(got, rows);
        QCOMPARE(gotLines, lines);
        QCOMPARE(int(reader.flaw()), flaw);
        QCOMPARE(int(reader.flawLine()), flawLine);
        QCOMPARE(reader.hadByteOrderMark(), text.startsWith("\xEF\xBB\xBF"));
        // A further call after the end must keep returning false.
        QVERIFY(!reader.readRow(fields));
    }
    // The caller's text is left as it was (quoted fields are unescaped in
    // the reader's copy).
    QCOMPARE(text, original);

    // As one flat stream: the same fields in order, each row's last one
    // marked, on the same lines.
    CsvReader reader(text, format);
    QByteArrayList got, expected;
    QList<bool> ends, expectedEnds;
    // Flattens the expected rows: {a, b} and {c} become a, b, c with the end marks false, true,
    // true.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype i = 0; i < rows[r].size(); ++i) {
            expected << rows[r][i];
            expectedEnds << (i + 1 == rows[r].size());
        }
    }
    QByteArrayView field;
    qsizetype row = 0;
    bool rowStart = true;
    while (reader.readField(field)) {
        got << field.toByteArray();
        ends << reader.atRowEnd();
        // The line is compared at the first field of each row only. The bounds test keeps a reader
        // that returns too many rows from indexing past the list; the comparison of the fields
        // below reports it instead.
        if (rowStart && row < lines.size())
            QCOMPARE(int(reader.line()), lines[row]);
        rowStart = reader.atRowEnd();
        if (rowStart)
            ++row;
    }
    QCOMPARE(got, expected);
    QCOMPARE(ends, expectedEnds);
}

void CsvTest::writer_data()
{
    QTest::addColumn<QByteArrayList>("fields");
    // The expected line has no line end; writer() appends it, so the table shows the quoting
    // alone.
    QTest::addColumn<QByteArray>("line");

    // A blank inside a field needs no quotes; only one at either end does.
    QTest::newRow("plain") << QByteArrayList{"Date", "12.5", "a b"} << QByteArray("Date,12.5,a b");
    QTest::newRow("separator") << QByteArrayList{"Amazon.com, Inc.", "AMZN"}
                               << QByteArray("\"Amazon.com, Inc.\",AMZN");
    QTest::newRow("quotes doubled") << QByteArrayList{"The \"Best\"", "\""}
                                    << QByteArray("\"The \"\"Best\"\"\",\"\"\"\"");
    QTest::newRow("line ends") << QByteArrayList{"a\nb", "c\rd", "e\r\nf"}
                               << QByteArray("\"a\nb\",\"c\rd\",\"e\r\nf\"");
    // Unquoted, these blanks would be lost to a reader that trims, and the row would not come back
    // unchanged.
    QTest::newRow("blanks at either end") << QByteArrayList{" a", "b ", "\tc", "d\t"}
                                          << QByteArray("\" a\",\"b \",\"\tc\",\"d\t\"");
    // Among several fields an empty one needs no quotes, since the separators already show it is
    // there.
    QTest::newRow("empty fields") << QByteArrayList{"", "x", ""} << QByteArray(",x,");
    // A row of one empty field would otherwise be an empty line, which the reader skips.
    QTest::newRow("one empty field") << QByteArrayList{""} << QByteArray("\"\"");
}

void CsvTest::writer()
{
    QFETCH(QByteArrayList, fields);
    QFETCH(QByteArray, line);

    CsvWriter writer;
    for (const QByteArray& f : std::as_const(fields))
        writer.addField(f);
    writer.endRow();
    // A second row shows that endRow() starts afresh: "next" must come without a separator before
    // it.
    writer.addField(QByteArrayView("next"));
    writer.endRow();
    QCOMPARE(writer.bytes(), line + "\r\nnext\r\n");

    // The reader takes the rows back as they were written.
    CsvReader reader(writer.take());
    QList<QByteArrayView> got;
    QVERIFY(reader.readRow(got));
    QByteArrayList row;
    for (QByteArrayView f : std::as_const(got))
        row << f.toByteArray();
    QCOMPARE(row, fields);
    QVERIFY(reader.readRow(got));
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].toByteArray(), QByteArray("next"));
    QVERIFY(!reader.readRow(got));
    QCOMPARE(reader.flaw(), CsvReader::Flaw::None);
}

void CsvTest::writerEncodings()
{
    const QString text = QString::fromUtf8("Soci\u00e9t\u00e9 \u20acuro");
    // With a semicolon as separator, "a;b" is the field that needs quotes, and the row ends in a
    // bare LF as asked.
    CsvWriter utf8(';', "\n");
    utf8.addField(text);
    utf8.addField(QStringLiteral("a;b"));
    utf8.endRow();
    QCOMPARE(utf8.bytes(), text.toUtf8() + ";\"a;b\"\n");

    CsvWriter ansi(',', "\r\n", CsvWriter::Encoding::Windows1252);
    ansi.addField(text);
    ansi.endRow();
    // In Windows-1252 the accented letter is the single byte E9 and the euro sign is 80, where
    // UTF-8 needs two and three bytes.
    QCOMPARE(ansi.bytes(), QByteArray("Soci\xE9t\xE9 \x80uro\r\n"));
    QVERIFY(ansi.allEncoded());
    ansi.addField(QString::fromUtf8("\u65e5\u672c \U0001F600"));
    ansi.endRow();
    // bytes() still holds the first row. Each character the code page lacks becomes one question
    // mark, the emoji too, although it takes two UTF-16 units in the QString.
    QCOMPARE(ansi.bytes(), QByteArray("Soci\xE9t\xE9 \x80uro\r\n?? ?\r\n"));
    // The loss is reported through allEncoded(), which was still true after the first row.
    QVERIFY(!ansi.allEncoded());
}

QTEST_GUILESS_MAIN(CsvTest)
#include "tst_csv.moc"
