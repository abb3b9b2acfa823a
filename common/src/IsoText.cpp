#include "common/IsoText.h"

#include <metastock/DateNumber.h>

#include <cstdio>

namespace quillon {

namespace {

inline char* putPair(char* out, int v)
{
    out[0] = char('0' + v / 10);
    out[1] = char('0' + v % 10);
    return out + 2;
}

int yearOf(int32_t yyyymmdd) { return metastock::splitDate(yyyymmdd).year; }
int monthOf(int32_t yyyymmdd) { return metastock::splitDate(yyyymmdd).month; }
int dayOf(int32_t yyyymmdd) { return metastock::splitDate(yyyymmdd).day; }

} // namespace

char* WriteIsoDate(char* out, int32_t yyyymmdd)
{
    const int y = yearOf(yyyymmdd), m = monthOf(yyyymmdd), d = dayOf(yyyymmdd);
    if (y < 1000 || y > 9999 || yyyymmdd < 0)   // not from the reader; written plainly
        return out + std::snprintf(out, 32, "%04d-%02d-%02d", y, m, d);
    out = putPair(out, y / 100);
    out = putPair(out, y % 100);
    *out++ = '-';
    out = putPair(out, m);
    *out++ = '-';
    return putPair(out, d);
}

char* WriteIsoTime(char* out, int32_t hhmmss)
{
    const int h = hhmmss / 10000, m = hhmmss / 100 % 100, s = hhmmss % 100;
    if (h > 99 || hhmmss < 0)
        return out + std::snprintf(out, 32, "%02d:%02d:%02d", h, m, s);
    out = putPair(out, h);
    *out++ = ':';
    out = putPair(out, m);
    *out++ = ':';
    return putPair(out, s);
}

std::string IsoDateText(int32_t yyyymmdd)
{
    if (yyyymmdd == 0)
        return {};
    char buf[32];
    return std::string(buf, WriteIsoDate(buf, yyyymmdd));
}

} // namespace quillon
