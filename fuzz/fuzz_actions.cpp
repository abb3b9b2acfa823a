// Fuzz target: the adjustment journal (adjustments.txt) and the wording of
// actions. The input is written as a folder's journal and loaded, every
// entry's records read; its text is also read as a purpose and a typed
// ratio.
#include "FuzzSupport.h"

#include "actions/core/ActionText.h"
#include "actions/core/Journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QByteArray input = fuzzsupport::bytes(data, size);
    using namespace quillon::actions;

    for (const ActionReading& r : {readPurpose(QString::fromLatin1(input)), readTypedRatio(QString::fromUtf8(input))}) {
        fuzzsupport::check(!r.what.isEmpty(), "a reading without a description");
        if (r.verdict == ActionVerdict::Apply)
            fuzzsupport::check(std::isfinite(r.factor) && r.factor >= 0.001 && r.factor <= 1000, "a factor out of reach");
        else
            fuzzsupport::check(r.factor == 1.0, "a factor for an action not applied");
    }

    static QTemporaryDir dir;
    QFile file(Journal::pathOf(dir.path()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(input);
    file.close();
    const quillon::Outcome<Journal> journal = Journal::load(dir.path());
    if (!journal)
        return 0;
    int highest = 0;
    for (const JournalEntry& e : journal->entries()) {
        fuzzsupport::check(!e.symbol.isEmpty() && e.exDate != 0, "an entry without its security or ex-date");
        fuzzsupport::check(e.number > 0, "an entry without a number");
        highest = std::max(highest, e.number);
        const quillon::Outcome<std::vector<metastock::Record>> records = journal->records(e);
        if (records)
            fuzzsupport::check(static_cast<int>(records->size()) == e.recordCount, "records miscounted");
    }
    fuzzsupport::check(journal->nextNumber() > highest, "a number used twice");
    return 0;
}
