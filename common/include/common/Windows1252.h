#pragma once
// Windows-1252 ("ANSI") text as QString, through the data library's table,
// for the side files the program shares with other programs (symbols.csv,
// values.dat, folders.txt, exports).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quillon {

// Every byte has a character: the text is never refused.
QString fromWindows1252(QByteArrayView bytes);

// The bytes of text. A character the code page lacks becomes '?' (one for
// each character, also outside the basic plane); ok, when given, then says
// false.
QByteArray toWindows1252(QStringView text, bool* ok = nullptr);

} // namespace quillon
