#include "view/SecurityLoad.h"

#include "metastock/Error.h"
#include "metastock/SecurityReader.h"

#include <exception>

namespace quillon {

SecurityLoadResult LoadSecurity(const QString& folder, const QString& symbol, LoadProgress& progress,
                                const std::function<bool()>& stop)
{
    SecurityLoadResult result;
    try {
        metastock::SecurityReader reader;
        progress.Show();
        reader.OpenFolder(folder.trimmed().toStdString());
        reader.SelectSecurity(symbol.trimmed().toStdString());

        const int32_t count = reader.GetRecordCount();
        progress.SetRange(0, count);
        progress.SetStep(1);
        progress.SetMessage(QStringLiteral("Read Security data..."));
        progress.SetTitle(QStringLiteral("Progress...."));

        result.firstDate = reader.GetFirstDate();
        result.periodicity = reader.GetPeriodicity();
        result.lastDateShown = result.firstDate;
        reader.SetReadOption(2);

        // One bulk read; the rows then count as added one by one, each
        // stepping the progress and giving Cancel its turn.
        reader.ReadRecords(result.records);
        const size_t total = result.records.size();
        for (size_t i = 0; i < total; ++i) {
            progress.StepIt();
            if (progress.IsCancelled() || (stop && stop())) {
                progress.Hide();
                result.records.resize(i + 1);
                result.cancelled = true;
                reader.CloseSecurity();
                reader.CloseFolder();
                return result;
            }
        }
        if (total > 0)
            result.lastDateShown = result.records.back().date;
        reader.CloseSecurity();
        reader.CloseFolder();
        if (total == 0)
            result.status = Failure(QStringLiteral("The security has no records."));
    } catch (const std::exception& e) {
        result.status = Failure(QString::fromStdString(e.what()));
    }
    return result;
}

} // namespace quillon
