#pragma once
// Comma-separated text: one reader and one writer for every CSV file of the
// program (the symbol list, imports, downloaded quotes and day files,
// exports).
//
// Both work on bytes. The characters that give the text its shape (the
// separator, the double quote, CR, LF, blanks) are ASCII, so the same code
// serves UTF-8 and single-byte text such as Windows-1252; the caller turns
// fields into text with the encoding of its file.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace quillon {

// How a file is read.
struct CsvFormat {
    char separator = ',';
    // Blanks (spaces and tabs) around a field are dropped, and a line of
    // nothing but blanks holds no field. Blanks inside quotes are kept.
    bool trimBlanks = true;
    // A quoted field may hold line ends. When false, the end of the line
    // also ends a quote left open, so one broken line cannot swallow the
    // rest of the file.
    bool quotedLineEnds = true;
};

// Reads CSV text held in memory, as rows or as one flat stream of fields.
//
// - A separator or a line end (LF, CR LF or a lone CR) ends a field; the
//   last line may lack its line end. A UTF-8 byte-order mark at the start
//   is skipped.
// - A field that starts with a double quote runs to the closing quote and
//   may hold separators; "" inside it stands for one quote. Text between
//   the closing quote and the next separator is ignored (a flaw, below).
// - An empty line holds no field (no row). A separator at the end of a line
//   promises one more, empty, field.
//
// The fields handed out are views into the reader's own copy of the text
// (quoted fields are unescaped in place), valid as long as the reader.
class CsvReader {
public:
    explicit CsvReader(QByteArray text, CsvFormat format = {});

    // The flat stream: the next field, wherever the rows end; false after
    // the last one. atRowEnd() then tells whether it ended its row.
    bool readField(QByteArrayView& field);
    bool atRowEnd() const { return rowEnd_; }

    // The next row's fields (the list is cleared first); false after the
    // last row.
    bool readRow(QList<QByteArrayView>& fields);

    // The line (from 1) on which the field or row read last began.
    qsizetype line() const { return startLine_; }

    bool hadByteOrderMark() const { return bom_; }

    // Text the reader passed over: a quote still open at the end of the
    // text (or of its line, see quotedLineEnds), or text after a closing
    // quote. The first one found, with its line.
    enum class Flaw { None, UnclosedQuote, TextAfterQuote };
    Flaw flaw() const { return flaw_; }
    qsizetype flawLine() const { return flawLine_; }

private:
    bool isBlank(char c) const
    {
        return format_.trimBlanks && (c == ' ' || c == '\t') && c != format_.separator;
    }
    void note(Flaw f, qsizetype line);
    QByteArrayView readQuoted();
    void endLine();

    QByteArray text_;
    CsvFormat format_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    qsizetype line_ = 1;       // the line pos_ is on
    qsizetype startLine_ = 0;  // where the last field or row began
    bool rowOpen_ = false;     // a separator promised another field on this row
    bool rowEnd_ = true;
    bool bom_ = false;
    Flaw flaw_ = Flaw::None;
    qsizetype flawLine_ = 0;
};

// Writes CSV rows into a byte buffer. A field is quoted exactly when a
// reader could not take it back as it is: when it holds the separator, a
// double quote, CR or LF, or starts or ends with a blank (space or tab),
// which readers like the one above drop, or is the first field of the text
// and starts with a UTF-8 byte-order mark. A row of one empty field is
// written as "" so that it does not vanish as an empty line.
class CsvWriter {
public:
    enum class Encoding { Utf8, Windows1252 };

    explicit CsvWriter(char separator = ',', QByteArray lineEnd = QByteArrayLiteral("\r\n"),
                       Encoding encoding = Encoding::Utf8);

    // A field of bytes, written as they are (but for the quoting).
    void addField(QByteArrayView bytes);
    // A field of text in the writer's encoding. Under Windows-1252 a
    // character the code page lacks is written as '?' and
    // allEncoded() turns false.
    void addField(QStringView text);
    void endRow();

    bool allEncoded() const { return allEncoded_; }
    const QByteArray& bytes() const { return out_; }
    QByteArray take() { return std::exchange(out_, QByteArray()); }

    static bool needsQuotes(QByteArrayView field, char separator);

private:
    QByteArray out_;
    QByteArray lineEnd_;
    char separator_;
    Encoding encoding_;
    int fieldsInRow_ = 0;
    bool lastFieldEmpty_ = false;
    bool allEncoded_ = true;
};

} // namespace quillon
