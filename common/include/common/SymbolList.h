#pragma once
// The shipped list of names and ticker symbols, grouped (symbols.csv),
// read once at start-up.
#include <QList>
#include <QString>

namespace quillon {

struct SymbolEntry {
    QString Group;
    QString Symbol;
    QString Name;
};

// Entries in file order (entry 1 of the file at index 0).
extern QList<SymbolEntry> SymbolEntries;
extern int SymbolCount;

// Where symbols.csv is looked for: the program's folder, then (installed)
// its data folder. The first that exists, else the program folder's path.
QString SymbolListPath();
// Reads SymbolListPath() into SymbolEntries. A missing or unreadable file
// leaves what was read (nothing when missing); no message.
void ReadSymbolList();
// The same from a given file (tests, tools).
void ReadSymbolList(const QString& path);

} // namespace quillon
