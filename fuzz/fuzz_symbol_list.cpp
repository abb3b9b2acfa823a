// Fuzz target: the shipped symbol list (symbols.csv) read from any bytes.
#include "FuzzSupport.h"

#include "common/SymbolList.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    static const QString path = [] {
        static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillon-fuzz-symbols-XXXXXX"));
        return dir.path() + QStringLiteral("/symbols.csv");
    }();
    {
        QFile f(path);
        fuzzsupport::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the list");
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    quillon::SymbolEntries.clear();
    quillon::ReadSymbolList(path);
    fuzzsupport::check(quillon::SymbolCount == quillon::SymbolEntries.size(), "the count and the list differ");
    return 0;
}
