#include "common/JournalFile.h"

#include <QDir>
#include <QFile>

#include <charconv>
#include <system_error>

#include <unistd.h>

namespace quillon {

void appendRecordLine(std::string& out, std::string_view key, const metastock::Record& r)
{
    char tmp[32];
    const auto put = [&](auto value) { out.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, value).ptr); };
    out.append(key);
    out.push_back(' ');
    put(r.date);
    out.push_back(' ');
    put(r.time);
    for (double v : {r.open, r.high, r.low, r.close, r.volume, r.openInterest}) {
        out.push_back(' ');
        // The writer stores float(v), and the shortest text of that float
        // reads back to it.
        put(static_cast<float>(v));
    }
    out.push_back('\n');
}

bool parseRecordFields(const char* p, const char* end, metastock::Record& r)
{
    const auto integer = [&](int32_t& v) {
        const auto res = std::from_chars(p, end, v);
        p = res.ptr;
        return res.ec == std::errc();
    };
    const auto real = [&](double& v) {
        if (p == end || *p != ' ')
            return false;
        const auto res = std::from_chars(++p, end, v);
        p = res.ptr;
        return res.ec == std::errc();
    };
    if (!integer(r.date) || p == end || *p++ != ' ' || !integer(r.time))
        return false;
    return real(r.open) && real(r.high) && real(r.low) && real(r.close) && real(r.volume) && real(r.openInterest)
        && p == end;
}

Outcome<void> appendJournal(const QString& path, const QString& journalName,
                            std::initializer_list<std::string_view> pieces)
{
    QFile file(path);
    const auto failed = [&] {
        return Failure(QStringLiteral("Cannot write the %1 \"%2\": %3.")
                           .arg(journalName, QDir::toNativeSeparators(path), file.errorString()));
    };
    // A line a kill cut short ends before anything is added after it.
    bool closeCut = false;
    if (file.size() > 0 && file.open(QIODevice::ReadOnly)) {
        closeCut = file.seek(file.size() - 1) && file.read(1) != "\n";
        file.close();
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return failed();
    if (closeCut && file.write("\n", 1) != 1)
        return failed();
    for (std::string_view bytes : pieces)
        if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            return failed();
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return failed();
    return Success();
}

} // namespace quillon
