#include "DateCodec.h"

#include "metastock/DateNumber.h"

#include <cmath>
#include <cstdio>

namespace metastock::detail {

bool isPlausibleDate(int32_t y)
{
    const DateParts p = splitDate(y);
    return p.year >= 1000 && p.year <= 2999 && p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= 31;
}

namespace {
std::string trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}
} // namespace

bool cyymmddToDate(float f, int32_t& yyyymmdd)
{
    if (!(std::fabs(f) < 16777216.0f))   // also false for NaN
        return false;
    const auto v = static_cast<int32_t>(f);
    if (static_cast<float>(v) != f)
        return false;
    const int32_t y = v + 19000000;
    if (!isPlausibleDate(y))
        return false;
    yyyymmdd = y;
    return true;
}

float dateToCyymmdd(int32_t yyyymmdd)
{
    return static_cast<float>(yyyymmdd - 19000000);
}

bool isCalendarDate(int32_t y)
{
    return isStorableDate(y);
}

std::string dateText(int32_t y)
{
    const DateParts p = splitDate(y);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

bool parseDateNumber(const std::string& text, int32_t& value)
{
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 8)
        return false;
    int32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

bool parseDateText(const std::string& text, int32_t& yyyymmdd)
{
    if (trimmed(text).size() != 8)
        return false;
    return parseDateNumber(text, yyyymmdd);
}

} // namespace metastock::detail
