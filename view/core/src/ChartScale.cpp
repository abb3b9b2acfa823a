/*
 * Maps prices to pixel rows and back, chooses the ticks of the price and date axes, and writes
 * their labels. On the price side a padded span goes into a map, and priceTicks measures candidate
 * ticks through that map until they keep the wanted gap. On the date side dateTicks tries calendar
 * levels from fine to coarse, taking the period starts of each, their texts and their measured
 * widths. The functions keep no state of their own, but number texts follow the regional settings
 * in force at the call.
 */
#include "view/core/ChartScale.h"

#include "common/Regional.h"

#include <metastock/DateNumber.h>

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quillon::chart {

// ---- prices ---------------------------------------------------------------

PriceSpan paddedSpan(double lowest, double highest, double margin)
{
    if (!std::isfinite(lowest) || !std::isfinite(highest))
        return {};
    if (highest < lowest)
        std::swap(lowest, highest);
    // With a margin of 0.05, prices from 10 to 20 give 9.5 to 20.5. A flat 50 gives 47.5 to 52.5,
    // and a flat 0 gives 0 to 1, because the low end is cut at 0 when no price is negative.
    PriceSpan span;
    const double range = highest - lowest;
    // A flat range: a band of 5 % around the price, or of one unit around 0.
    const double pad = range > std::fabs(highest) * 1e-9 ? range * margin
                                                          : (highest != 0 ? std::fabs(highest) * 0.05 : 1);
    span.low = lowest - pad;
    span.high = highest + pad;
    if (lowest >= 0 && span.low < 0)
        span.low = 0;
    return span;
}

double PriceMap::y(double price) const
{
    if (log) {
        const double l = std::log(span.low), h = std::log(span.high);
        // A price without a logarithm is set one whole plot height below the bottom, so a line
        // drawn to it leaves the plot downwards instead of getting an infinite coordinate.
        const double v = price > 0 ? std::log(price) : l - (h - l);   // far below the plot
        return bottom - (v - l) / (h - l) * (bottom - top);
    }
    return bottom - (price - span.low) / (span.high - span.low) * (bottom - top);
}

// The inverse of y() for the prices the scale can show: f is 0 at the bottom row and 1 at the top.
double PriceMap::price(double row) const
{
    const double f = (bottom - row) / (bottom - top);
    if (log) {
        const double l = std::log(span.low), h = std::log(span.high);
        return std::exp(l + f * (h - l));
    }
    return span.low + f * (span.high - span.low);
}

PriceMap priceMap(PriceSpan span, double top, double bottom, bool log)
{
    PriceMap map;
    // Both divisors of the map are kept from being zero: an empty or reversed span becomes one
    // unit high, and the plot at least one row. The log scale is granted only when the low end,
    // after this, is above 0.
    if (!(span.high > span.low))
        span.high = span.low + 1;
    map.span = span;
    map.top = top;
    map.bottom = std::max(bottom, top + 1);
    map.log = log && span.low > 0;
    return map;
}

int stepDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    // A step of 0.05 has a logarithm of about -1.3, floored to -2, hence two decimals; a step of
    // 20 gives 0. The small addend keeps a power of ten such as 0.01 from falling to the next
    // decade through rounding. One digit is assumed to be enough, which holds for steps of 1, 2 or
    // 5 times a power of ten.
    return std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
}

namespace {

} // namespace

// The fewest decimals that give the value back within a tolerance, relative for values above 1:
// 0.25 needs two. Nine is the limit.
int valueDecimals(double v)
{
    for (int d = 0; d < 9; ++d) {
        const double scale = std::pow(10.0, d);
        if (std::fabs(std::round(v * scale) / scale - v) <= 1e-9 * std::max(1.0, std::fabs(v)))
            return d;
    }
    return 9;
}

namespace {

// 1, 2 or 5 x 10^k: the least of them not below v.
double niceStepAbove(double v)
{
    if (!(v > 0) || !std::isfinite(v))
        return 1;
    // For 3.2 the decade is 1 and the result 5; for 0.07 the decade is 0.01 and the result 0.1.
    // The tolerance lets a value that rounding put just above 5 still take 5.
    const double decade = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= v * (1 - 1e-12))
            return m * decade;
    return 10 * decade;
}

std::vector<double> linearTicks(const PriceSpan& span, double step)
{
    std::vector<double> out;
    const int decimals = stepDecimals(step);
    const double scale = std::pow(10.0, decimals);
    // Ticks are whole multiples of the step, computed from k each time so that no error adds up. A
    // span of 9.5 to 20.5 with step 2 gives k from 5 to 10, the ticks 10 to 20. The tolerance
    // keeps a tick that falls on an end of the span.
    const double k0 = std::ceil(span.low / step - 1e-9), k1 = std::floor(span.high / step + 1e-9);
    if (!(k1 - k0 < 100000))
        return out;
    for (double k = k0; k <= k1; ++k)
        out.push_back(std::round(k * step * scale) / scale);
    return out;
}

bool keepsGap(const PriceMap& map, const std::vector<double>& ticks, double minGap)
{
    for (size_t i = 1; i < ticks.size(); ++i)
        if (std::fabs(map.y(ticks[i - 1]) - map.y(ticks[i])) < minGap)
            return false;
    return true;
}

} // namespace

PriceTicks priceTicks(const PriceMap& map, double minGap)
{
    PriceTicks best;
    const PriceSpan& span = map.span;
    const double rows = map.bottom - map.top;
    if (!(rows > 0) || !(span.high > span.low))
        return best;
    // Linear steps: pixels per unit are least at the top of a log map.
    const double perUnit = map.log ? rows / (std::log(span.high) - std::log(span.low)) / span.high
                                   : rows / (span.high - span.low);
    // With 220 rows for 9.5 to 20.5 a unit takes 20 rows; a gap of 30 then needs 1.5 units,
    // rounded up to a step of 2.
    double step = niceStepAbove(minGap / perUnit);
    std::vector<double> ticks = linearTicks(span, step);
    for (int guard = 0; guard < 4 && !keepsGap(map, ticks, minGap); ++guard) {
        // The factor pushes the request just past the present step, so 2 asks for 2.02 and gets 5.
        step = niceStepAbove(step * 1.01);
        ticks = linearTicks(span, step);
    }
    best.values = ticks;
    best.step = step;
    best.decimals = stepDecimals(step);
    if (!map.log)
        return best;

    // The log scale: the linear step where prices stand closest (the top),
    // then finer steps wherever their ticks keep the gap to those placed.
    // A step s keeps it up to the price where a unit is minGap / s rows.
    const double perLog = rows / (std::log(span.high) - std::log(span.low));
    std::vector<double> placed = best.values;
    // placed must stay sorted, since only the two neighbours of v are checked for the gap. A value
    // already there is refused.
    const auto fits = [&](double v) {
        const auto at = std::lower_bound(placed.begin(), placed.end(), v);
        if (at != placed.end() && (*at == v || std::fabs(map.y(*at) - map.y(v)) < minGap))
            return false;
        return at == placed.begin() || std::fabs(map.y(*(at - 1)) - map.y(v)) >= minGap;
    };
    double finer = step;
    for (int guard = 0; guard < 30; ++guard) {
        const double decade = std::pow(10.0, std::floor(std::log10(finer) + 1e-9));
        const double m = std::round(finer / decade);
        // Walks down the same 1, 2, 5 ladder, for example 5, 2, 1, 0.5.
        finer = m == 1 ? decade / 2 : (m == 2 ? decade : 2 * decade);
        const double reach = std::min(span.high, perLog * finer / minGap);
        // The reach shrinks with the step, so once it is below the span no finer step can add a
        // tick.
        if (reach < span.low)
            break;
        const double scale = std::pow(10.0, stepDecimals(finer));
        for (double k = std::ceil(span.low / finer - 1e-9); k * finer <= reach * (1 + 1e-12); ++k) {
            const double v = std::round(k * finer * scale) / scale;
            if (v >= span.low && fits(v))
                placed.insert(std::lower_bound(placed.begin(), placed.end(), v), v);
        }
    }
    best.values = placed;
    // The ticks no longer share one step, so 0 is reported, and the decimals are those of the tick
    // that needs the most.
    best.step = 0;
    best.decimals = 0;
    for (double v : placed)
        best.decimals = std::max(best.decimals, valueDecimals(v));
    return best;
}

QString priceText(double price, int decimals)
{
    // The digits are made without a sign so that grouping can count from the decimal point.
    // Separators go in from right to left, which leaves the positions still to come unchanged:
    // 1234567 becomes 1,234,567 where the group separator is a comma.
    QString digits = QString::number(std::fabs(price), 'f', std::max(0, decimals));
    const RegionalSettings& regional = Regional::current();
    qsizetype point = digits.indexOf(u'.');
    if (point >= 0)
        digits[point] = regional.decimalSeparator;
    else
        point = digits.size();
    // Thousands grouped from five digits on (25,000 but 2500).
    if (point > 4 && !regional.groupSeparator.isNull() && regional.groupSeparator != regional.decimalSeparator)
        for (qsizetype at = point - 3; at > 0; at -= 3)
            digits.insert(at, regional.groupSeparator);
    // A price that rounds to zero gets no minus sign: -0.001 with two decimals reads as 0.00.
    const bool negative = price < 0 && std::round(std::fabs(price) * std::pow(10.0, decimals)) != 0;
    return negative ? QStringLiteral("-") + digits : digits;
}

QString priceText(double price)
{
    int decimals = 2;
    while (decimals < 6) {
        const double scale = std::pow(10.0, decimals);
        // The tolerance absorbs the noise of single-precision prices: 10.1 held as 10.10000038
        // stops at two decimals, while 0.125 goes on to three.
        if (std::fabs(std::round(price * scale) / scale - price) <= 5e-7 * std::max(1.0, std::fabs(price)))
            break;
        ++decimals;
    }
    return priceText(price, decimals);
}

QString volumeText(double volume)
{
    const double v = std::fabs(volume);
    // A trailing zero decimal is taken off, so 12000 reads 12K and 12345 reads 12.3K. From 100
    // units on no decimal is asked for.
    const auto shortForm = [&](double unit, const char* suffix) {
        const double n = volume / unit;
        return Regional::formatNumber(n, std::fabs(n) < 100 ? 1 : 0)
                   .replace(QStringLiteral("%1%2").arg(Regional::current().decimalSeparator).arg(u'0'), QString())
               + QLatin1String(suffix);
    };
    if (v >= 1e9)
        return shortForm(1e9, "B");
    if (v >= 1e6)
        return shortForm(1e6, "M");
    if (v >= 1e4)
        return shortForm(1e3, "K");
    return QString::number(qint64(std::llround(volume)));
}

// ---- dates ----------------------------------------------------------------

namespace {

// Days since 1970-01-01, and back (the data library's calendar; a number
// that is no date counts as 1970-01-01).
constexpr int64_t daysOf(int32_t yyyymmdd)
{
    return metastock::dayIndex(yyyymmdd);
}

constexpr int32_t civilFromDays(int64_t days)
{
    return metastock::dateFromDayIndex(days);
}

// 1970-01-01 was a Thursday: days + 3 counts from a Monday.
constexpr int64_t mondayOf(int32_t yyyymmdd)
{
    const int64_t days = daysOf(yyyymmdd);
    // The second modulo keeps the remainder in 0 to 6 for days before 1970, where % alone would
    // give a negative one.
    const int64_t fromMonday = ((days + 3) % 7 + 7) % 7;
    return days - fromMonday;
}

static_assert(civilFromDays(daysOf(20240229)) == 20240229);
static_assert(mondayOf(20241225) == daysOf(20241223));

// Keys are compared only within one level, and only for being equal. December 2023 gives 24288 and
// January 2024 gives 24289, so months of different years never meet; 2020 to 2024 share the
// five-year key 404.
int64_t periodKey(int32_t date, DateLevel level)
{
    const int y = metastock::splitDate(date).year, m = metastock::splitDate(date).month;
    switch (level) {
    case DateLevel::Day: return date;
    case DateLevel::Week: return mondayOf(date);
    case DateLevel::Month: return y * 12 + m;
    case DateLevel::Quarter: return y * 4 + (m - 1) / 3;
    case DateLevel::HalfYear: return y * 2 + (m - 1) / 6;
    case DateLevel::Year: return y;
    case DateLevel::Years2: return y / 2;
    case DateLevel::Years5: return y / 5;
    case DateLevel::Years10: return y / 10;
    case DateLevel::Years25: return y / 25;
    }
    return y;
}

bool readable(int32_t date)
{
    const int m = date / 100 % 100, d = date % 100;
    return date > 0 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Days a period of the level spans, about.
double levelDays(DateLevel level)
{
    // Indexed by the value of DateLevel, so the entries must keep the order of its enumerators.
    static constexpr double kDays[] = {1, 7, 30.4, 91.3, 182.6, 365.25, 730.5, 1826, 3652, 9131};
    return kDays[int(level)];
}

constexpr int kLevels = int(DateLevel::Years25) + 1;

} // namespace

// Returns the records whose period differs from that of the last readable date before them. Record
// 0 has none before it and is never returned. Looking back past first keeps a view that begins in
// mid-period from showing a false start there.
std::vector<int> periodStarts(const std::vector<int32_t>& dates, int first, int last, DateLevel level)
{
    std::vector<int> out;
    first = std::max(first, 1);
    last = std::min(last, int(dates.size()) - 1);
    if (first > last)
        return out;
    // The period of the last readable date before `first`.
    int64_t previous = 0;
    bool have = false;
    for (int i = first - 1; i >= 0 && !have; --i)
        if (readable(dates[size_t(i)])) {
            previous = periodKey(dates[size_t(i)], level);
            have = true;
        }
    for (int i = first; i <= last; ++i) {
        const int32_t date = dates[size_t(i)];
        if (!readable(date))
            continue;
        const int64_t key = periodKey(date, level);
        if (have && key != previous)
            out.push_back(i);
        previous = key;
        have = true;
    }
    return out;
}

QString dateTickText(const std::vector<int32_t>& dates, int i, DateLevel level)
{
    const int32_t date = dates[size_t(i)];
    const auto [y, m, d] = metastock::splitDate(date);
    if (level >= DateLevel::Year || i == 0)
        return QString::number(y);
    // The period before: a week ago on the week level, else the record
    // before.
    const int32_t before = level == DateLevel::Week ? civilFromDays(daysOf(date) - 7) : dates[size_t(i - 1)];
    if (metastock::splitDate(before).year != y)
        return QString::number(y);
    if (metastock::splitDate(before).month != m)
        return QLocale().standaloneMonthName(m, QLocale::ShortFormat);
    return QString::number(d);
}

double labelLeft(double x, double w, double width)
{
    // The label is centred on x and pushed inside the width. The inner max keeps the upper bound
    // from going below 0 when the label is wider than the plot, which std::clamp does not allow.
    return std::clamp(x - w / 2, 0.0, std::max(0.0, width - w));
}

DateTicks dateTicks(const std::vector<int32_t>& dates, int first, int last,
                    const std::function<double(int)>& x, double width, const TextWidth& measure,
                    double gap, const QString& lastText)
{
    DateTicks out;
    const int n = int(dates.size());
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (first > last)
        return out;

    // The first level whose periods stand wide enough apart for a year's
    // label, by the pixels per calendar day in view.
    int start = 0;
    const int32_t d0 = dates[size_t(first)], d1 = dates[size_t(last)];
    if (last > first && readable(d0) && readable(d1) && d1 > d0) {
        const double perDay = (x(last) - x(first)) / double(daysOf(d1) - daysOf(d0));
        const double need = 0.8 * (measure(QStringLiteral("2000")) + gap);
        // At 2 pixels a day, a year label of 28 and a gap of 12, need is 32: a week gives 14 and a
        // month 60.8, so the search starts at months. This is only an estimate; the measured
        // labels below decide.
        while (start + 1 < kLevels && perDay * levelDays(DateLevel(start)) < need)
            ++start;
    }

    struct Placed {
        int index;
        QString text;
        double left, right;
    };
    std::vector<Placed> placed;
    for (int level = start; level < kLevels; ++level) {
        // Labels gathered for a finer level that did not fit are dropped before the next one is
        // tried.
        placed.clear();
        const auto lvl = DateLevel(level);
        bool fits = true;
        for (int i : periodStarts(dates, first, last, lvl)) {
            QString text = dateTickText(dates, i, lvl);
            const double w = measure(text);
            const double left = labelLeft(x(i), w, width);
            if (!placed.empty() && left - placed.back().right < gap) {
                fits = false;
                break;
            }
            placed.push_back({i, std::move(text), left, left + w});
        }
        out.level = lvl;
        if (fits)
            break;
        if (level == kLevels - 1) {
            // Even 25 years apart is too dense: every other label kept.
            std::vector<Placed> thinned;
            for (const Placed& p : placed)
                if (thinned.empty() || p.left - thinned.back().right >= gap)
                    thinned.push_back(p);
            placed = std::move(thinned);
        }
    }

    // The first record of all begins the history: its year where it has
    // room.
    if (first == 0 && readable(dates[0])) {
        // periodStarts never yields record 0, so its label is added here, and only if it keeps the
        // gap to the first one placed.
        QString text = QString::number(metastock::splitDate(dates[0]).year);
        const double w = measure(text);
        const double left = labelLeft(x(0), w, width);
        if (placed.empty() || placed.front().left - (left + w) >= gap)
            placed.insert(placed.begin(), {0, std::move(text), left, left + w});
    }

    // The last record's date, where it is in view, and no label it touches.
    if (last == n - 1 && !lastText.isEmpty()) {
        const double w = measure(lastText);
        const double left = labelLeft(x(last), w, width);
        // The last date takes precedence: each label that comes closer to it than the gap on
        // either side is removed, even the year of the first record.
        std::erase_if(placed, [&](const Placed& p) { return p.right + gap > left && p.left < left + w + gap; });
        placed.push_back({last, lastText, left, left + w});
        for (const Placed& p : placed)
            out.ticks.push_back({p.index, p.text, p.index == last && &p == &placed.back()});
        return out;
    }
    for (const Placed& p : placed)
        out.ticks.push_back({p.index, p.text, false});
    return out;
}

} // namespace quillon::chart
