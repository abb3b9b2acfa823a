/*
 * Converts between Windows-1252 bytes and UTF-16 text one character at a time, using the metastock
 * library's mapping in both directions.
 */
#include "common/Windows1252.h"

#include <metastock/Windows1252.h>

namespace quillon {

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char ch : bytes)
        *out++ = QChar(metastock::windows1252ToUnicode(static_cast<uint8_t>(ch)));
    return text;
}

QByteArray toWindows1252(QStringView text, bool* ok)
{
    // One byte per UTF-16 unit is the most that can be needed. A surrogate pair yields a single
    // '?', so "a" plus one emoji fills two of three bytes, the rest is cut off below and *ok
    // becomes false.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int b = metastock::unicodeToWindows1252(c.unicode());
        if (b < 0) {
            all = false;
            b = '?';
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;  // one '?' for the pair
        }
        *out++ = static_cast<char>(b);
    }
    bytes.truncate(out - bytes.constData());
    if (ok)
        *ok = all;
    return bytes;
}

} // namespace quillon
