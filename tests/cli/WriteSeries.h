#pragma once
// A long, deterministic series of writer calls, shared by the driver that
// performs it on a real folder (write_driver) and by the test that replays
// it in memory to know what the folder must hold after the driver is killed.
//
// Ops receives the calls in order; flush, closeSecurity and closeFolder are
// the commit points.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace writeseries {

struct Values {
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    bool operator==(const Values&) const = default;
};

// Values exact in float32 (quarters), so what is read back compares equal.
inline Values ValuesFor(int32_t date, int version)
{
    const double base = 10.0 + (date % 997) * 0.25 + version;
    return {base, base + 1.0, base - 1.0, base + 0.5, 1000.0 * version + date % 100};
}

// yyyymmdd of the day `index` days after 2000-01-01.
inline int32_t DateOf(int index)
{
    // Days to civil date (proleptic Gregorian).
    int64_t z = 10957 + index + 719468;   // 10957: 1970-01-01 .. 2000-01-01
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return static_cast<int32_t>(y * 10000 + m * 100 + d);
}

inline std::string SymbolOf(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "S%03d", i);
    return buf;
}

inline std::string NameOf(int i)
{
    // Every third name is longer than the 16 characters MASTER holds.
    return i % 3 == 0 ? "SERIES SECURITY NUMBER " + std::to_string(i) : "SEC " + std::to_string(i);
}

template <class Ops>
void Run(Ops& ops)
{
    uint32_t seed = 12345;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::map<int, std::set<int>> days;   // security -> day indexes it holds
    std::map<int, int> nextDay;

    auto addNew = [&](int sec, int count, int version) {
        for (int k = 0; k < count; ++k) {
            const int day = nextDay[sec]++;
            days[sec].insert(day);
            ops.add(DateOf(day), ValuesFor(DateOf(day), version));
        }
    };
    auto anyDay = [&](int sec) {
        auto it = days[sec].begin();
        std::advance(it, static_cast<long>(rnd(static_cast<uint32_t>(days[sec].size()))));
        return *it;
    };
    auto create = [&](int sec, int records) {
        ops.create(SymbolOf(sec), NameOf(sec));
        nextDay[sec] = static_cast<int>(rnd(50));
        addNew(sec, records, 0);
    };
    // One round of changes: appends, replacements, a delete, a range delete.
    auto change = [&](int sec, int round) {
        ops.select(SymbolOf(sec));
        addNew(sec, 4, round);
        for (int k = 0; k < 2; ++k) {
            const int day = anyDay(sec);
            ops.add(DateOf(day), ValuesFor(DateOf(day), round + 100));
        }
        if (days[sec].size() > 3) {
            const int day = anyDay(sec);
            days[sec].erase(day);
            ops.deleteRecord(DateOf(day));
        }
        ops.flush();
        if (round % 3 == 0 && days[sec].size() > 6) {
            const int from = anyDay(sec);
            const int to = from + 2;
            ops.deleteRecords(DateOf(from), DateOf(to));
            for (int day = from; day <= to; ++day)
                days[sec].erase(day);
        }
        ops.closeSecurity();
    };

    ops.openFolder();
    for (int sec = 0; sec < 20; ++sec) {
        create(sec, 30);
        ops.closeSecurity();
    }
    std::vector<int> alive;
    for (int sec = 0; sec < 20; ++sec)
        alive.push_back(sec);
    for (int round = 1; round <= 30; ++round)
        change(alive[rnd(static_cast<uint32_t>(alive.size()))], round);

    ops.deleteSecurity(SymbolOf(7));
    days.erase(7);
    ops.closeFolder();

    // Past 255 securities, so XMASTER comes into use.
    ops.openFolder();
    for (int sec = 20; sec < 280; ++sec) {
        create(sec, 3);
        ops.closeSecurity();
        if (sec % 50 == 0) {
            ops.closeFolder();
            ops.openFolder();
        }
    }
    for (int round = 31; round <= 50; ++round)
        change(250 + static_cast<int>(rnd(30)), round);
    ops.deleteSecurity(SymbolOf(270));
    ops.closeFolder();
}

} // namespace writeseries
