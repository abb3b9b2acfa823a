#pragma once
// The chart's two scales, worked out without a window: the price axis
// (which prices get a tick and a label, and with how many decimals) and the
// date axis (which records get a date label, and what it says). Both take
// sizes in pixels; the date axis measures its texts through a function the
// caller gives, so labels are placed by their real widths.
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace quillon::chart {

// ---- prices ---------------------------------------------------------------

// The price range a plot shows: the records' lowest low to highest high,
// widened by a margin of `margin` of the range at each end. A flat range
// (one price) is widened around the price instead. A range whose low is not
// below 0 is never widened below 0.
struct PriceSpan {
    double low = 0;
    double high = 1;
};
PriceSpan paddedSpan(double lowest, double highest, double margin = 0.06);

// The ticks of the price axis. `step` is the step between ticks, 1, 2 or
// 5 x 10^k, or 0 where the ticks follow decades (the log scale); `decimals`
// the decimals every label needs.
struct PriceTicks {
    std::vector<double> values;   // ascending, all within the span
    double step = 0;
    int decimals = 0;
};

// How prices map to rows: linear, or by their logarithm (only for spans
// above 0; a span that reaches 0 falls back to linear).
struct PriceMap {
    PriceSpan span;
    double top = 0, bottom = 1;   // pixel rows of span.high and span.low
    bool log = false;

    double y(double price) const;
    double price(double y) const;   // the inverse
};
PriceMap priceMap(PriceSpan span, double top, double bottom, bool log);

// Ticks at least minGap pixels apart on the map: the smallest step of
// 1, 2 or 5 x 10^k that keeps them so (linear); on the log scale that step
// where prices stand closest, then finer steps of the same kind wherever
// their ticks keep the gap (1, 2, 4, 6, 8 over 0.83 to 8.61, and 0.5, 1.5,
// ... lower down).
PriceTicks priceTicks(const PriceMap& map, double minGap);

// The decimals a value needs to be written exactly (0 to 9): on the log
// scale each label is written with its own.
int valueDecimals(double v);

// The decimals a label of `step` needs: 0 for 1 and above, 1 for 0.5 to
// 0.1, 2 for 0.05 to 0.01 and so on.
int stepDecimals(double step);

// A stored price as text with the decimals it was stored with: at least
// two, up to six (a 32-bit float's precision), in the regional number form.
QString priceText(double price);
// The same with a fixed number of decimals.
QString priceText(double price, int decimals);
// A volume in short form: 950, 12.5K, 3.2M, 1.1B.
QString volumeText(double volume);

// ---- dates ----------------------------------------------------------------

// The calendar boundaries a date label can stand at, from fine to coarse.
enum class DateLevel { Day, Week, Month, Quarter, HalfYear, Year, Years2, Years5, Years10, Years25 };

// One date label: the record it stands at (index into the dates) and its
// text. The label is centred on the record's x.
struct DateTick {
    int index = 0;
    QString text;
    bool last = false;   // the last record's full date
};

struct DateTicks {
    DateLevel level = DateLevel::Year;
    std::vector<DateTick> ticks;
};

// Which records begin a new period at `level` among dates[first, last]
// (yyyymmdd, ascending). A record begins one when the period it falls in
// differs from that of the record before it; the first record of all
// never does.
std::vector<int> periodStarts(const std::vector<int32_t>& dates, int first, int last, DateLevel level);

// The text of a label at dates[i] on `level`: the year where the year has
// changed since the period before, else the short month name where the
// month has, else the day of the month.
QString dateTickText(const std::vector<int32_t>& dates, int i, DateLevel level);

// The date labels for the records dates[first, last], record i standing at
// x(i) pixels, in a strip from 0 to width pixels: the first record of all
// (with its year) when it is in view, and the period starts of the finest level whose
// labels keep at least gap pixels between them (text widths measured by
// `measure`), and the last record's date (its full text `lastText`) when it
// is in view, placed inside the strip, with the labels it would touch left
// out.
using TextWidth = std::function<double(const QString&)>;
DateTicks dateTicks(const std::vector<int32_t>& dates, int first, int last,
                    const std::function<double(int)>& x, double width, const TextWidth& measure,
                    double gap, const QString& lastText);

// Where a label of width w centred at x lands inside a strip of `width`.
double labelLeft(double x, double w, double width);

} // namespace quillon::chart
