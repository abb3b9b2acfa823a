#include "common/Csv.h"
#include "common/CsvField.h"

#include "common/Windows1252.h"

namespace quillon {

// ---------------------------------------------------------------- reader

CsvReader::CsvReader(QByteArray text, CsvFormat format)
    : text_(std::move(text)), format_(format)
{
    // Quoted fields are unescaped in place: the buffer is made the reader's
    // own before any view into it is handed out.
    pos_ = text_.data();
    end_ = pos_ + text_.size();
    if (text_.startsWith("\xEF\xBB\xBF")) {
        pos_ += 3;
        bom_ = true;
    }
}

// The first flaw and its line stay; later ones do not replace them.
void CsvReader::note(Flaw f, qsizetype line)
{
    if (flaw_ == Flaw::None) {
        flaw_ = f;
        flawLine_ = line;
    }
}

// Steps over the line end at pos_ (LF, CR LF or CR), if there is one.
void CsvReader::endLine()
{
    if (pos_ == end_)
        return;
    if (*pos_ == '\r' && pos_ + 1 < end_ && pos_[1] == '\n')
        ++pos_;
    ++pos_;
    ++line_;
}

// Unescapes over the source: w never passes pos_, since a doubled quote takes two bytes and writes
// one. "a""b" gives the three bytes a"b. On return pos_ stands at a separator, a line end or the
// end of the text, as readField expects.
QByteArrayView CsvReader::readQuoted()
{
    ++pos_;  // the opening quote
    char* const start = pos_;
    char* w = pos_;
    for (;;) {
        if (pos_ == end_) {
            note(Flaw::UnclosedQuote, startLine_);
            break;
        }
        const char c = *pos_;
        if (c == '"') {
            if (pos_ + 1 < end_ && pos_[1] == '"') {
                *w++ = '"';
                pos_ += 2;
                continue;
            }
            ++pos_;
            // Up to the end of the field: blanks are fine, text is ignored.
            const char* after = pos_;
            while (pos_ < end_ && *pos_ != format_.separator && *pos_ != '\n' && *pos_ != '\r')
                ++pos_;
            for (; after < pos_; ++after) {
                if (*after != ' ' && *after != '\t') {
                    note(Flaw::TextAfterQuote, line_);
                    break;
                }
            }
            break;
        }
        if (c == '\n' || c == '\r') {
            // Where quoted fields may not span lines, a forgotten closing quote costs the rest of
            // this line and not the rest of the text.
            if (!format_.quotedLineEnds) {
                note(Flaw::UnclosedQuote, startLine_);
                break;  // the line end ends the row as well
            }
            // CR LF inside quotes keeps both bytes but counts as one line.
            if (c == '\r' && pos_ + 1 < end_ && pos_[1] == '\n')
                *w++ = *pos_++;
            ++line_;
        }
        *w++ = *pos_++;
    }
    return QByteArrayView(start, w - start);
}

bool CsvReader::readField(QByteArrayView& field)
{
    for (;;) {
        while (pos_ < end_ && isBlank(*pos_))
            ++pos_;
        // After a separator one more field is due, even when the line or the text ends here: "a,"
        // gives "a" and an empty field. Empty lines are skipped, and the end of the text reported,
        // only between rows.
        if (rowOpen_)
            break;
        if (pos_ == end_) {
            rowEnd_ = true;
            return false;
        }
        if (*pos_ != '\n' && *pos_ != '\r')
            break;
        endLine();  // an empty line
    }

    startLine_ = line_;
    if (pos_ < end_ && *pos_ == '"') {
        field = readQuoted();
    } else {
        const char* const start = pos_;
        const char sep = format_.separator;
        while (pos_ < end_ && *pos_ != sep && *pos_ != '\n' && *pos_ != '\r')
            ++pos_;
        const char* stop = pos_;
        while (stop > start && isBlank(stop[-1]))
            --stop;
        field = QByteArrayView(start, stop - start);
    }

    if (pos_ < end_ && *pos_ == format_.separator) {
        ++pos_;
        rowOpen_ = true;
        rowEnd_ = false;
    } else {
        endLine();
        rowOpen_ = false;
        rowEnd_ = true;
    }
    return true;
}

bool CsvReader::readRow(QList<QByteArrayView>& fields)
{
    fields.clear();
    QByteArrayView field;
    if (!readField(field))
        return false;
    // Each field sets startLine_ anew, and a quoted one may span lines, so the row's first line is
    // put back afterwards.
    const qsizetype first = startLine_;
    fields.append(field);
    while (!rowEnd_ && readField(field))
        fields.append(field);
    startLine_ = first;
    return true;
}

// ---------------------------------------------------------------- writer

CsvWriter::CsvWriter(char separator, QByteArray lineEnd, Encoding encoding)
    : lineEnd_(std::move(lineEnd)), separator_(separator), encoding_(encoding)
{
}

bool CsvWriter::needsQuotes(QByteArrayView field, char separator)
{
    return CsvNeedsQuotes(std::string_view(field.data(), size_t(field.size())), separator);
}

void CsvWriter::addField(QByteArrayView bytes)
{
    if (fieldsInRow_ > 0)
        out_ += separator_;
    // A byte-order mark at the very start would be taken for the file's
    // own and dropped by a reader: quoted, it stays the field's.
    const bool leadingMark = out_.isEmpty() && bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"));
    if (leadingMark || needsQuotes(bytes, separator_)) {
        out_ += '"';
        for (const char c : bytes) {
            if (c == '"')
                out_ += '"';
            out_ += c;
        }
        out_ += '"';
    } else {
        out_ += bytes;
    }
    ++fieldsInRow_;
    lastFieldEmpty_ = bytes.isEmpty();
}

void CsvWriter::addField(QStringView text)
{
    if (encoding_ == Encoding::Utf8) {
        addField(QByteArrayView(text.toUtf8()));
        return;
    }
    bool ok = true;
    addField(QByteArrayView(toWindows1252(text, &ok)));
    // One character replaced in any field leaves this false for good.
    allEncoded_ = allEncoded_ && ok;
}

void CsvWriter::endRow()
{
    // A lone empty field would make an empty line, which the reader skips; written as "" it comes
    // back as a row of one field.
    if (fieldsInRow_ == 1 && lastFieldEmpty_)
        out_ += "\"\"";
    out_ += lineEnd_;
    fieldsInRow_ = 0;
    lastFieldEmpty_ = false;
}

} // namespace quillon
