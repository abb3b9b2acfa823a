// SecurityWriter against an in-memory model of the folder: seeded random
// sequences of every writer call, each call's success or failure checked
// against what the model expects, and the whole folder read back through a
// fresh SecurityReader at checkpoints and compared with the model. At the end
// of each seed the independent Python checker judges the files as well.
//
// A mismatch names the seed, the operation index and the operation, with the
// operations before it; QUILLON_MODEL_TRACE=1 prints every operation.
#include "MetastockTestSupport.h"
#include "metastock/Error.h"
#include "metastock/SecurityWriter.h"

#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>

using metastock::SecurityWriter;

namespace {

// The six numbers the model keeps for one record. stored() puts them through readBack first, so
// they are already in the form the reader returns. There is no time here: the generator passes 0
// as the time and compareFolder requires 0 back.
struct Values {
    double open = 0, high = 0, low = 0, close = 0, volume = 0, oi = 0;
};

// What the model knows of one security; its symbol is the key of Run::model. recs is keyed by the
// date as yyyymmdd, so a date has at most one record, iteration runs in date order, and the two
// ends of the map are the first and last dates the listing must show.
struct ModelSecurity {
    std::string name;
    int periodicity = 1;
    std::map<int32_t, Values> recs;
};

// The value the reader gives back for v: the shortest decimal form of the
// float32 stored in the file (std::to_chars' form: 79.97, 3438504448).
double readBack(double v)
{
    // The narrowing loses digits on purpose, as the file does: 3438504400 becomes 3438504448, the
    // nearest float32.
    const float f = static_cast<float>(v);
    // Minus zero and values too small for a float32 end here too and come back as plain 0.
    if (f == 0.0f)
        return 0.0;
    char buf[64];
    // to_chars writes no terminating NUL, so its end pointer bounds the parse. Widening f directly
    // would give 79.97000122 where the reader gives 79.97; going through the text gives the double
    // nearest to 79.97.
    const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

// For messages and traces; the comparison itself works on the doubles, not on this text.
std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// Pads with zeros to eight digits, so the invalid date 0 goes to the writer as "00000000".
std::string text8(int32_t ymd)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08d", static_cast<int>(ymd));
    return buf;
}

// Splits 20230229 into 2023, 2 and 29 and lets QDate refuse it. The year limits are the model's
// own rule on top of that, since QDate also accepts years such as 1899 and 2100.
bool isWritableDate(int32_t ymd)
{
    const int y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
    return y >= 1900 && y <= 2099 && QDate(y, m, d).isValid();
}

int32_t ymdOf(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }
QDate dateOf(int32_t ymd) { return QDate(ymd / 10000, ymd / 100 % 100, ymd % 100); }

// Drops blanks at the end only; inner and leading ones stay. opCreate uses it to get the symbol
// and name the model files a security under.
std::string trimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// How one writer or reader call ended. foreign is set only together with ok = false, and expect()
// reports it even where a failure was wanted.
struct Outcome {
    bool ok = true;
    bool foreign = false;   // an exception other than metastock::Error
    std::string error;
};

// Runs f at once and turns an exception into an Outcome; results of the call come back through the
// lambda's captures. Handlers are tried in order, so a metastock::Error is recognised before the
// general handler can class it as foreign. Something thrown that is neither type passes through.
template <typename F>
Outcome call(F&& f)
{
    try {
        f();
        return {};
    } catch (const metastock::Error& e) {
        return {false, false, e.what()};
    } catch (const std::exception& e) {
        return {false, true, e.what()};
    }
}

// One seeded run: the generator, the model and the checker.
class Run {
public:
    // An empty pythonIn is allowed and makes strictCheck() pass without running. The seed is kept
    // besides the generator because fail() prints it, and with the seed a run can be repeated.
    Run(uint32_t seedIn, size_t targetIn, const QString& folderIn, const QString& pythonIn)
        : rng(seedIn), seed(seedIn), target(targetIn), folder(folderIn.toStdString()), python(pythonIn)
    {
        // An unset or non-numeric variable reads as 0, which leaves the trace off.
        trace = qEnvironmentVariableIntValue("QUILLON_MODEL_TRACE") != 0;
    }

    // One random operation; false on a mismatch (see `failure`).
    bool step(int index)
    {
        // Set before the operation starts, since begin() and fail() print it.
        opIndex = index;
        ++ops;
        if (!open)
            return closedOp();
        return openOp();
    }

    // Closes the folder, compares it and runs the Python checker.
    bool finish()
    {
        // Marks the closing work, so a CloseFolder done here is traced as "#-1" and not under the
        // number of the last random operation.
        opIndex = -1;
        // The writer has to let go of the folder before the Python checker reads it. If the last
        // random operation already closed it, only the comparison and the checker are left to do.
        if (open && !doCloseFolder())
            return false;
        return compareFolder("at the end") && strictCheck();
    }

    // Filled by fail() and printed by the test; meaningful once step() or finish() has returned
    // false.
    std::string failure;
    int ops = 0, checkpoints = 0, strictChecks = 0;
    long recordsCompared = 0;
    size_t mostSecurities = 0;
    // Set by compareFolder when a listed data file has the extension .MWD. The test demands it for
    // targets above 255, so that those runs can't pass without reaching such files.
    bool usedMwd = false;

private:
    // The one source of chance in a run. Adding, dropping or reordering a draw changes the rest of
    // the sequence for a seed, so an old failure may no longer show up under its number.
    std::mt19937 rng;
    uint32_t seed;
    // A soft limit: at this many securities openOp lowers the weight of Create from 24 to 2 but
    // does not stop it.
    size_t target;
    std::string folder;
    QString python;
    bool trace = false;

    // The expected folder, keyed by trimmed symbol. It is changed only after expect() has accepted
    // the outcome of the matching writer call. The map's sorted order also makes someSymbol()
    // repeatable for a seed.
    std::map<std::string, ModelSecurity> model;
    // Symbol of the security the writer must have current, or empty. While set it must be a key of
    // model, because current() looks it up with at(); delete and rename therefore update both.
    std::optional<std::string> cur;
    // Null before the first use and after opDestroy. CloseFolder leaves the object in place, so
    // that a later OpenFolder can reuse it.
    std::unique_ptr<SecurityWriter> w;
    // While this is true w is not null; the open-folder operations use w without a check.
    bool open = false;
    bool created = false;   // a security was ever created
    // Goes up with each generated symbol or name and is never set back, which is what keeps them
    // distinct within a run.
    int counter = 0;
    int opIndex = 0;
    std::string op;
    std::deque<std::string> recent;

    // Gives 0 to n - 1; for n = 0 it gives 0 and draws nothing. The plain remainder is used
    // because the standard fixes the output of mt19937 but not that of its distributions, so a
    // seed means the same with another library.
    uint32_t pick(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }
    bool chance(uint32_t percent) { return pick(100) < percent; }

    // Must run before the writer call it describes: fail() quotes op, and a traced line is printed
    // before the call, so after a crash the last line is the operation that was under way.
    void begin(std::string text)
    {
        op = std::move(text);
        const std::string line = "#" + std::to_string(opIndex) + " " + op;
        if (trace)
            std::fprintf(stderr, "%s\n", line.c_str());
        recent.push_back(line);
        if (recent.size() > 25)
            recent.pop_front();
    }

    // Returns false in every case, so a check can end with "return fail(...)" and the false
    // travels up through step() to the test. The last of the up to 25 lines is normally the
    // failing operation itself.
    bool fail(const std::string& what)
    {
        failure = "seed " + std::to_string(seed) + ", operation " + std::to_string(opIndex) + " (" + op +
                  "): " + what + "\nOperations up to it:\n";
        for (const std::string& line : recent)
            failure += "  " + line + "\n";
        return false;
    }

    // True means only that the outcome was the wanted one, which may be a failure. Callers
    // therefore still test their own want before they change the model.
    bool expect(const Outcome& o, bool want)
    {
        if (o.foreign)
            return fail("threw an exception that is not a metastock::Error: " + o.error);
        if (o.ok && !want)
            return fail("succeeded, the model expects it to fail");
        if (!o.ok && want)
            return fail("failed, the model expects it to succeed: " + o.error);
        return true;
    }

    // ------------------------------------------------------------ picks

    const std::string* someSymbol()
    {
        if (model.empty())
            return nullptr;
        // The pointer leads into the map node, which stays put until that entry is erased.
        // Operations that erase it copy the symbol first.
        return &std::next(model.begin(), long(pick(uint32_t(model.size()))))->first;
    }

    // Neither newSymbol() nor the fixed symbol in opCreate begins with ZZ, so the result can't be
    // in the model.
    std::string unknownSymbol() { return "ZZ" + std::to_string(++counter); }

    // Five equally likely cases, two of which give the plain "S" form. Distinctness comes from the
    // counter; the shapes vary case, punctuation and length. The long one fills up to 14
    // characters: counter 37 gives L, eleven X and 37, just within the limit opCreate expects.
    std::string newSymbol()
    {
        const std::string n = std::to_string(++counter);
        switch (pick(5)) {
        case 0: return "s" + n + ".to";
        case 1: return std::string("L") + std::string(13 - std::min<size_t>(12, n.size()), 'X') + n;   // 14
        case 2: return "^" + n;
        default: return "S" + n;
        }
    }

    // Unique (the counter leads), up to 45 characters, some of them outside ASCII.
    std::string newName(size_t length = 0)
    {
        // An entry is one character but may be several bytes, as € is three in UTF-8. That is why
        // chars is counted beside the string and s.size() is not used after the start.
        static const char* const pool[] = {"a", "b", "e", "k", "o", "r", "t", "y", "A", "M", "Z", " ",
                                           "&", "-", ".", "é", "ü", "€", "Ø", "ß", "'", "3"};
        std::string s = "N" + std::to_string(++counter);
        size_t chars = s.size();
        if (!length) {
            const uint32_t r = pick(100);
            // 30 in 100 names aim at 1 to 16 characters, 20 at 15 to 18, the rest at 1 to 45. The
            // middle group crowds around 16, the width of the name field in MASTER.
            length = r < 30 ? 1 + pick(16) : r < 50 ? 15 + pick(4) : 1 + pick(45);
        }
        // length is a goal, not a cap: "N1234" asked for with length 2 stays five characters long.
        if (length > chars) {
            s += ' ';
            ++chars;
        }
        while (chars < length) {
            s += pool[pick(sizeof pool / sizeof *pool)];
            ++chars;
        }
        // A trailing blank would be trimmed, leaving a name that differs from the model's in
        // opChangeSecurity, which does not trim. Replacing it also keeps the length, so
        // newName(46) does exceed the limit of 45.
        if (s.back() == ' ')
            s.back() = 'q';
        return s;
    }

    // 0 for a security without records, the value compareFolder expects the listing to show for
    // one.
    int32_t lastDate(const ModelSecurity& s) const
    {
        return s.recs.empty() ? 0 : std::prev(s.recs.end())->first;
    }

    // A record date: mostly after the last, else an existing one, an older
    // one, the ends of the range or (rarely) no writable date at all.
    int32_t pickDate(const ModelSecurity& s, bool allowInvalid)
    {
        // One draw decides the kind: 45 in 100 follow the last date, 20 hit an existing one, 27
        // fall in or just before the stored range, 4 are edges and 4 invalid. Without records the
        // date comes from 1985 to 2017 or, in 5 of 100, from an end of the range, and is then
        // valid even if allowInvalid is set.
        const uint32_t r = pick(100);
        if (r < 45 || s.recs.empty()) {
            if (s.recs.empty() && r >= 45 && r < 50)
                return chance(50) ? 19000101 : 20991231;
            if (s.recs.empty())
                return ymdOf(QDate(1985, 1, 1).addDays(pick(12000)));
            // QDate does the step so that month ends work out: 20240131 plus 1 day is 20240201.
            const QDate next = dateOf(lastDate(s)).addDays(1 + pick(4));
            // Once 20991231 is stored there is no later writable date, so the last one is
            // repeated.
            return next.year() <= 2099 ? ymdOf(next) : lastDate(s);
        }
        if (r < 65)
            return std::next(s.recs.begin(), long(pick(uint32_t(s.recs.size()))))->first;
        if (r < 92) {
            const QDate first = dateOf(s.recs.begin()->first).addDays(-20);
            // Counts both ends. With records from 20240110 to 20240120, first is 20231221 and span
            // is 31, so the offset 0 to 30 reaches the last date but does not pass it.
            const qint64 span = first.daysTo(dateOf(lastDate(s))) + 1;
            const QDate d = first.addDays(pick(uint32_t(span)));
            // Going back 20 days from early January 1900 can leave the writable range; the first
            // stored date stands in then.
            return d.year() >= 1900 ? ymdOf(d) : s.recs.begin()->first;
        }
        if (r < 96 || !allowInvalid) {
            static const int32_t edges[] = {19000101, 19000102, 20991231, 20000229, 19991231, 20240229};
            return edges[pick(6)];
        }
        // Years just outside the range, months 0 and 13, days that the month lacks, and 29
        // February in 1900, which was no leap year.
        static const int32_t invalid[] = {18991231, 21000101, 20230229, 20231301, 20230100, 20230431, 0, 19000229};
        return invalid[pick(8)];
    }

    double price()
    {
        if (chance(3))
            return 0.0;
        // Hundredths such as 79.97 mostly have no exact float32, so the rounding in readBack is
        // really exercised.
        return (1 + pick(999999)) / 100.0;   // 0.01 .. 9999.99
    }

    double volume()
    {
        if (chance(10))
            return double(pick(4000000000u));   // rounds to float32
        // Up to 16777216, which is 2 to the 24th: as far as float32 holds each whole number
        // exactly.
        return double(pick(16777217));
    }

    // open interest as passed: whole, zero, -1 or another negative
    double interest()
    {
        // 40 in 100 are zero, 30 whole numbers, 15 exactly -1 and 15 from -2 to -1001. The -1 is
        // kept apart because stored() treats it differently for AddRecord and ChangeRecord.
        const uint32_t r = pick(100);
        if (r < 40)
            return 0.0;
        if (r < 70)
            return double(pick(100000));
        if (r < 85)
            return -1.0;
        return -2.0 - pick(1000);
    }

    // The arguments as handed to the writer: open, high, low, close, volume, open interest. finite
    // = false means that one of them does not fit a float32, which includes 1e39, although that is
    // a finite double.
    struct Passed {
        double v[6];
        bool finite = true;
    };

    Passed values()
    {
        // Braces evaluate their elements from left to right, which fixes the order of the draws;
        // as function arguments their order would be left to the compiler.
        Passed p{{price(), price(), price(), price(), volume(), interest()}, true};
        if (chance(2)) {
            static const double weird[] = {std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 1e39, -3.5e38};
            // The index runs from 0 to 4, so open interest is never the one spoiled.
            p.v[pick(5)] = weird[pick(5)];
            p.finite = false;
        }
        return p;
    }

    static std::string show(const Passed& p)
    {
        return num(p.v[0]) + ", " + num(p.v[1]) + ", " + num(p.v[2]) + ", " + num(p.v[3]) + ", " + num(p.v[4]) +
               ", " + num(p.v[5]);
    }

    // The record the model expects after a successful call, for values with finite set. AddRecord
    // passes no earlier record, so an open interest of -1 becomes 0 like other negatives.
    // ChangeRecord passes the old one: over a stored 42, -1 keeps 42 while -5 gives 0.
    static Values stored(const Passed& p, const Values* before)
    {
        Values v{readBack(p.v[0]), readBack(p.v[1]), readBack(p.v[2]), readBack(p.v[3]), readBack(p.v[4]), 0};
        if (before && p.v[5] == -1.0)
            v.oi = before->oi;   // ChangeRecord keeps it
        else
            v.oi = p.v[5] < 0 ? 0.0 : readBack(p.v[5]);
        return v;
    }

    // Null when no security is current. The pointer is good until that security is erased from the
    // model.
    ModelSecurity* current() { return cur ? &model.at(*cur) : nullptr; }
    std::string on() const { return cur ? " on " + *cur : " with no security current"; }

    // ------------------------------------------------------------ the folder closed

    bool closedOp()
    {
        if (chance(92)) {
            // Three in ten times a writer that was closed is replaced, otherwise it is reused, so
            // both ways of opening are covered.
            const bool fresh = !w || chance(30);
            begin(fresh ? "OpenFolder (new writer)" : "OpenFolder");
            if (fresh)
                w = std::make_unique<SecurityWriter>();
            if (!expect(call([&] { w->OpenFolder(folder); }), true))
                return false;
            open = true;
            // Opening selects nothing, even if the writer had a security current earlier.
            cur.reset();
            return true;
        }
        // These calls need an object to be made on, though no folder is open. There is none at the
        // start of a run or after opDestroy.
        if (!w)
            w = std::make_unique<SecurityWriter>();
        switch (pick(5)) {
        case 0:
            begin("AddRecord(20200102, ...) with no folder open");
            return expect(call([&] { w->AddRecord(20200102, 0, 1, 2, 0.5, 1.5, 100, 0); }), false);
        case 1:
            begin("SelectSecurity with no folder open");
            // Takes a symbol that does exist where there is one, so the expected failure comes
            // from the closed folder and not from an unknown symbol.
            return expect(call([&] { w->SelectSecurity(model.empty() ? "X" : model.begin()->first); }), false);
        case 2:
            begin("SecurityExists with no folder open");
            return expect(call([&] { (void)w->SecurityExists("X"); }), false);
        case 3:
            begin("Flush and CloseSecurity with no folder open");
            return expect(call([&] { w->Flush(); w->CloseSecurity(); }), true);
        default:
            begin("CloseFolder with no folder open");
            return expect(call([&] { w->CloseFolder(); }), true);
        }
    }

    // ------------------------------------------------------------ the folder open

    enum Op { Add, Exists, DelRec, DelRange, ChangeRec, Select, SelectName, Create, DelSec, ChangeSec, SecExists,
              DoFlush, CloseSec, CloseFold, Reopen, Destroy, Second, OpCount };

    bool openOp()
    {
        // Weights stand in the order of enum Op, and a new operation needs one at the same
        // position. The five record operations must stay first, as the test for o <= ChangeRec
        // relies on it.
        const uint32_t weights[OpCount] = {30, 5, 6, 3, 6, 8, 3, model.size() < target ? 24u : 2u, 2, 3, 2,
                                           3,  3, 2, 1, 1, 1};
        uint32_t total = 0;
        for (uint32_t x : weights)
            total += x;
        uint32_t r = pick(total), o = 0;
        // Walks down the weights: r = 37 loses 30 for Add and 5 for Exists, and the remaining 2 is
        // below 6, so DelRec is chosen. As r starts below the total, the walk ends before OpCount.
        while (r >= weights[o])
            r -= weights[o++];
        // With nothing current, record calls mostly turn into a select.
        if (!cur && o <= ChangeRec && chance(85))
            o = Select;
        switch (Op(o)) {
        case Add: return opAdd();
        case Exists: return opExists();
        case DelRec: return opDeleteRecord();
        case DelRange: return opDeleteRecords();
        case ChangeRec: return opChangeRecord();
        case Select: return opSelect(false);
        case SelectName: return opSelect(true);
        case Create: return opCreate();
        case DelSec: return opDeleteSecurity();
        case ChangeSec: return opChangeSecurity();
        case SecExists: return opSecurityExists();
        case DoFlush: return opFlushOrClose(false);
        case CloseSec: return opFlushOrClose(true);
        case CloseFold: return doCloseFolder();
        case Reopen: return opReopen();
        case Destroy: return opDestroy();
        case Second: return opSecondWriter();
        case OpCount: break;
        }
        return true;
    }

    bool opAdd()
    {
        static const ModelSecurity none;
        ModelSecurity* s = current();
        const int32_t date = pickDate(s ? *s : none, true);
        const Passed p = values();
        begin("AddRecord(" + std::to_string(date) + ", 0, " + show(p) + ")" + on());
        // A date that already has a record is no reason to fail: the assignment below then
        // replaces it, and the writer must do the same.
        const bool want = s && isWritableDate(date) && p.finite;
        if (!expect(call([&] { w->AddRecord(date, 0, p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5]); }), want))
            return false;
        if (want)
            s->recs[date] = stored(p, nullptr);
        return true;
    }

    bool opExists()
    {
        static const ModelSecurity none;
        ModelSecurity* s = current();
        const int32_t date = pickDate(s ? *s : none, false);
        begin("RecordExists(\"" + text8(date) + "\")" + on());
        bool got = false;
        if (!expect(call([&] { got = w->RecordExists(text8(date)); }), s != nullptr))
            return false;
        // got means something only if a security was current, as the call must throw otherwise.
        // When the two disagree, got = true implies that the model has no such record, hence the
        // swapped wording.
        if (s && got != (s->recs.count(date) != 0))
            return fail(std::string("returned ") + (got ? "true" : "false") + ", the model holds " +
                        (got ? "no record" : "a record") + " of that date");
        return true;
    }

    bool opDeleteRecord()
    {
        static const ModelSecurity none;
        ModelSecurity* s = current();
        int32_t date = pickDate(s ? *s : none, true);
        // Dates from pickDate often lie after the last record, where a delete must fail.
        // Redirecting 60 in 100 to a stored date gives enough deletes that succeed.
        if (s && !s->recs.empty() && chance(60))
            date = std::next(s->recs.begin(), long(pick(uint32_t(s->recs.size()))))->first;
        begin("DeleteRecord(\"" + text8(date) + "\")" + on());
        const bool want = s && s->recs.count(date);
        if (!expect(call([&] { w->DeleteRecord(text8(date)); }), want))
            return false;
        if (want)
            s->recs.erase(date);
        return true;
    }

    std::string rangeEnd(const ModelSecurity* s, bool from)
    {
        // 10 in 100 are bounds beyond all dates, 4 are numbers that are no dates, 51 are stored
        // dates and the rest come from pickDate. Without records the 51 go to pickDate as well.
        const uint32_t r = pick(100);
        if (r < 10)
            return from ? "0" : "99999999";
        if (r < 14)
            return from ? "20230230" : "19000000";   // numbers, not dates: accepted as bounds
        if (s && !s->recs.empty() && r < 65)
            return text8(std::next(s->recs.begin(), long(pick(uint32_t(s->recs.size()))))->first);
        static const ModelSecurity none;
        return text8(pickDate(s ? *s : none, false));
    }

    bool opDeleteRecords()
    {
        ModelSecurity* s = current();
        std::string from = rangeEnd(s, true), to = rangeEnd(s, false);
        const int32_t f = std::stoi(from), t = std::stoi(to);
        // Three in ten reversed ranges are left reversed, to check that the writer accepts them
        // and deletes nothing.
        if (f > t && chance(70))
            std::swap(from, to);
        begin("DeleteRecords(\"" + from + "\", \"" + to + "\")" + on());
        if (!expect(call([&] { w->DeleteRecords(from, to); }), s != nullptr))
            return false;
        if (s) {
            const int32_t lo = std::stoi(from), hi = std::stoi(to);
            // Both ends belong to the range: of 20240102, 20240105 and 20240109, the range
            // 20240102 to 20240105 erases the first two. The test is needed because erase with its
            // iterators in the wrong order is undefined.
            if (lo <= hi)
                s->recs.erase(s->recs.lower_bound(lo), s->recs.upper_bound(hi));
        }
        return true;
    }

    bool opChangeRecord()
    {
        static const ModelSecurity none;
        ModelSecurity* s = current();
        int32_t date = pickDate(s ? *s : none, true);
        // A change needs a record of that date, so three in four are aimed at one that exists.
        if (s && !s->recs.empty() && chance(75))
            date = std::next(s->recs.begin(), long(pick(uint32_t(s->recs.size()))))->first;
        const Passed p = values();
        begin("ChangeRecord(\"" + text8(date) + "\", \"-1\", -1, " + show(p) + ")" + on());
        const bool want = s && s->recs.count(date) && p.finite;
        if (!expect(call([&] {
                w->ChangeRecord(text8(date), "-1", -1, p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5]);
            }), want))
            return false;
        if (want) {
            // The old values are read inside stored() before the assignment replaces them. The
            // record stays under its old date in the model: with "-1" and -1 passed, the writer
            // must not move it.
            Values& v = s->recs.at(date);
            v = stored(p, &v);
        }
        return true;
    }

    bool opSelect(bool byName)
    {
        const std::string* sym = chance(90) ? someSymbol() : nullptr;
        if (byName) {
            // Names are unique through the counter, so a lookup by name can only mean this
            // security. "No such name" can't clash with a generated one, where a digit follows the
            // N.
            const std::string name = sym ? model.at(*sym).name : "No such name " + std::to_string(++counter);
            begin("SelectSecurityByName(\"" + name + "\")");
            if (!expect(call([&] { w->SelectSecurityByName(name); }), sym != nullptr))
                return false;
        } else {
            const std::string symbol = sym ? *sym : unknownSymbol();
            begin("SelectSecurity(\"" + symbol + "\")");
            if (!expect(call([&] { w->SelectSecurity(symbol); }), sym != nullptr))
                return false;
        }
        // A select that fails must also drop the security that was current before, and the model
        // follows.
        if (sym)
            cur = *sym;
        else
            cur.reset();
        return true;
    }

    bool opCreate()
    {
        std::string symbol = newSymbol(), name = newName();
        int periodicity = 1 + int(pick(3));
        // About one call in five is bent: a symbol already taken, one of 15 characters, a name of
        // 46 characters, or a periodicity of 0 or 4. With an empty model there is no symbol to
        // repeat, and the first range ends up in the second.
        const uint32_t r = pick(100);
        if (r < 12 && !model.empty())
            symbol = *someSymbol();
        else if (r < 15)
            symbol = "T" + std::string(13, 'Y') + "1";   // 15 characters
        else if (r < 18)
            name = newName(46);
        else if (r < 20)
            periodicity = chance(50) ? 0 : 4;
        if (chance(3))
            (chance(50) ? symbol : name) += "  ";   // trailing blanks are dropped
        const std::string sym = trimRight(symbol), nm = trimRight(name);
        begin("CreateSecurity(\"" + symbol + "\", \"" + name + "\", " + std::to_string(periodicity) + ")");
        // The symbol is plain ASCII and measured in bytes. The name is measured in characters
        // through QString, because an é takes two bytes in UTF-8 but counts once towards the 45.
        const bool want = !model.count(sym) && sym.size() <= 14 && QString::fromStdString(nm).size() <= 45 &&
                          periodicity >= 1 && periodicity <= 3;
        if (!expect(call([&] { w->CreateSecurity(symbol, name, periodicity); }), want))
            return false;
        if (want) {
            // A created security has no records and becomes the current one. After a refused call
            // cur stays as it was.
            model[sym] = ModelSecurity{nm, periodicity, {}};
            created = true;
            cur = sym;
            mostSecurities = std::max(mostSecurities, model.size());
        }
        return true;
    }

    bool opDeleteSecurity()
    {
        const std::string* sym = chance(90) ? someSymbol() : nullptr;
        const std::string symbol = sym ? *sym : unknownSymbol();
        begin("DeleteSecurity(\"" + symbol + "\")" + on());
        if (!expect(call([&] { w->DeleteSecurity(symbol); }), sym != nullptr))
            return false;
        if (sym) {
            // Deleting another security leaves the current one selected. The comparison is simply
            // false when cur is empty.
            if (cur == symbol)
                cur.reset();
            // Erases by the copy, since sym points into the node that goes away here.
            model.erase(symbol);
        }
        return true;
    }

    bool opChangeSecurity()
    {
        const std::string* sym = chance(92) ? someSymbol() : nullptr;
        const std::string symbol = sym ? *sym : unknownSymbol();
        const std::string oldName = sym ? model.at(symbol).name : newName();
        std::string newSym = symbol, name = oldName;
        // 35 in 100 change the name, 30 the symbol, 20 both, and 12 try a symbol from the model if
        // it has more than one. The rest pass the old name and symbol, which must succeed too.
        const uint32_t r = pick(100);
        if (r < 35) {
            name = newName();
        } else if (r < 65) {
            newSym = newSymbol();
        } else if (r < 85) {
            name = newName();
            newSym = newSymbol();
        } else if (r < 97 && model.size() > 1) {
            newSym = *someSymbol();   // another's symbol: refused (unless it is its own)
        }
        begin("ChangeSecurity(\"" + symbol + "\", \"" + name + "\", \"" + newSym + "\")" + on());
        const bool want = sym && (newSym == symbol || !model.count(newSym));
        if (!expect(call([&] { w->ChangeSecurity(symbol, name, newSym); }), want))
            return false;
        if (want) {
            // Moved out before the erase destroys the entry, so periodicity and records go along
            // to the new symbol.
            ModelSecurity s = std::move(model.at(symbol));
            model.erase(symbol);
            s.name = name;
            model[newSym] = std::move(s);
            // The security stays current through a rename, so later record calls must go to it
            // under the new symbol.
            if (cur == symbol)
                cur = newSym;
        }
        return true;
    }

    bool opSecurityExists()
    {
        const std::string* sym = chance(70) ? someSymbol() : nullptr;
        const std::string symbol = sym ? *sym : unknownSymbol();
        begin("SecurityExists(\"" + symbol + "\")");
        bool got = false;
        if (!expect(call([&] { got = w->SecurityExists(symbol); }), true))
            return false;
        if (got != (sym != nullptr))
            return fail(std::string("returned ") + (got ? "true" : "false"));
        return true;
    }

    // After Flush or CloseSecurity every change is in the files: sometimes
    // read the folder while the writer still has it open.
    bool opFlushOrClose(bool close)
    {
        begin(std::string(close ? "CloseSecurity" : "Flush") + on());
        if (!expect(call([&] { close ? w->CloseSecurity() : w->Flush(); }), true))
            return false;
        // CloseSecurity leaves nothing current; after Flush the same security goes on being
        // current.
        if (close)
            cur.reset();
        return !chance(25) || compareFolder("while the writer has the folder open");
    }

    // The model's securities stay as they are: closing may not lose or alter a record. The writer
    // object is kept, and one close in 25 also has the Python checker run, which is slower than
    // the comparison.
    bool doCloseFolder()
    {
        begin("CloseFolder" + on());
        if (!expect(call([&] { w->CloseFolder(); }), true))
            return false;
        open = false;
        cur.reset();
        return compareFolder("after CloseFolder") && (!chance(4) || strictCheck());
    }

    bool opReopen()
    {
        // Opening an open writer again must succeed, keep the changes made so far and leave no
        // security current.
        begin("OpenFolder again on the open writer" + on());
        if (!expect(call([&] { w->OpenFolder(folder); }), true))
            return false;
        cur.reset();
        return compareFolder("after reopening");
    }

    bool opDestroy()
    {
        begin("destroy the writer without CloseFolder" + on());
        // The destructor has to write what is pending and release the folder. The comparison after
        // it, and the next OpenFolder, would show if it did not.
        w.reset();
        open = false;
        cur.reset();
        return compareFolder("after the writer was destroyed");
    }

    // The refusal must not disturb the first writer: open and cur are left alone, and the
    // following operations go on with it.
    bool opSecondWriter()
    {
        begin("OpenFolder on a second writer while the first has it open");
        SecurityWriter other;
        return expect(call([&] { other.OpenFolder(folder); }), false);
    }

    // ------------------------------------------------------------ checks

    static bool same(double got, double want) { return got == want; }

    bool compareFolder(const std::string& when)
    {
        if (!created)
            return true;   // the index files come with the first change
        ++checkpoints;
        std::vector<mstest::Sec> secs;
        // Read through readFolder and not through w, so the check sees what is in the files and
        // not what the writer has in memory.
        const Outcome o = call([&] { secs = mstest::readFolder(folder); });
        if (!o.ok)
            return fail("reading the folder " + when + " failed: " + o.error);
        // Equal counts, no symbol listed twice and each listed one found in the model together
        // prove that no security is missing.
        if (secs.size() != model.size())
            return fail(when + ": the reader lists " + std::to_string(secs.size()) + " securities, the model holds " +
                        std::to_string(model.size()));
        std::set<std::string> seen, files;
        for (const mstest::Sec& s : secs) {
            const std::string at = when + ", security " + s.symbol + ": ";
            if (!seen.insert(s.symbol).second)
                return fail(at + "listed twice");
            if (!files.insert(s.file).second)
                return fail(at + "its data file " + s.file + " is another security's too");
            usedMwd = usedMwd || s.file.find(".MWD") != std::string::npos;
            const auto it = model.find(s.symbol);
            if (it == model.end())
                return fail(at + "not in the model");
            const ModelSecurity& m = it->second;
            if (s.name != m.name)
                return fail(at + "name \"" + s.name + "\", the model's \"" + m.name + "\"");
            if (s.periodicity != m.periodicity)
                return fail(at + "periodicity " + std::to_string(s.periodicity) + ", the model's " +
                            std::to_string(m.periodicity));
            // Both dates are 0 for a security without records. The listing's dates and count are
            // checked before the records, since they can be wrong on their own.
            const int32_t first = m.recs.empty() ? 0 : m.recs.begin()->first, last = lastDate(m);
            if (s.count != int(m.recs.size()) || s.first != first || s.last != last)
                return fail(at + "listed with " + std::to_string(s.count) + " records " + std::to_string(s.first) +
                            ".." + std::to_string(s.last) + ", the model holds " + std::to_string(m.recs.size()) +
                            " " + std::to_string(first) + ".." + std::to_string(last));
            if (s.recs.size() != m.recs.size())
                return fail(at + "reads " + std::to_string(s.recs.size()) + " records, the model holds " +
                            std::to_string(m.recs.size()));
            // The map runs in date order and so must the reader's records. The sizes were found
            // equal above, so mr can't run past the end.
            auto mr = m.recs.begin();
            for (size_t i = 0; i < s.recs.size(); ++i, ++mr) {
                const mstest::Rec& r = s.recs[i];
                const Values& v = mr->second;
                if (r.date != mr->first || !same(r.open, v.open) || !same(r.high, v.high) || !same(r.low, v.low) ||
                    !same(r.close, v.close) || !same(r.volume, v.volume) || !same(r.oi, v.oi) || r.time != 0)
                    return fail(at + "record " + std::to_string(i + 1) + " reads " + std::to_string(r.date) + ": " +
                                num(r.open) + ", " + num(r.high) + ", " + num(r.low) + ", " + num(r.close) + ", " +
                                num(r.volume) + ", " + num(r.oi) + "; the model's " + std::to_string(mr->first) +
                                ": " + num(v.open) + ", " + num(v.high) + ", " + num(v.low) + ", " + num(v.close) +
                                ", " + num(v.volume) + ", " + num(v.oi));
                ++recordsCompared;
            }
        }
        return true;
    }

    // The independent checker, on a closed folder.
    bool strictCheck()
    {
        // Without python3, or before the first security, there is nothing to run; that counts as
        // passed and strictChecks does not go up.
        if (python.isEmpty() || !created)
            return true;
        ++strictChecks;
        QProcess p;
        // Puts error output into the same stream, so the text quoted on failure includes a Python
        // traceback.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(python, {QStringLiteral(QUILLON_STRICT_CHECK), QString::fromStdString(folder)});
        // Also false if the process could not be started at all; otherwise it may take up to 60
        // seconds.
        if (!p.waitForFinished(60000))
            return fail("strict_check.py did not finish");
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail("strict_check.py found faults (exit code " + std::to_string(p.exitCode()) + "):\n" +
                        p.readAll().left(3000).toStdString());
        return true;
    }
};

} // namespace

class TstMetastockModel : public QObject {
    Q_OBJECT
private slots:
    void randomSequences_data();
    void randomSequences();
};

void TstMetastockModel::randomSequences_data()
{
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("operations");
    QTest::addColumn<int>("securities");   // the generator creates up to about this many

    // Many operations on few securities give long record lists, while the rows above 255 are there
    // for the number of files. The streamed types must match the columns, hence the u on the
    // seeds.
    QTest::newRow("few securities, deep files") << 1u << 4000 << 6;
    QTest::newRow("a dozen securities") << 2u << 4000 << 12;
    QTest::newRow("forty securities") << 3u << 3000 << 40;
    QTest::newRow("past 255: XMASTER") << 4u << 3000 << 275;
    QTest::newRow("past 255, other seed") << 5u << 3000 << 290;
    QTest::newRow("past 255, a deleted last .MWD") << 104u << 3000 << 270;
    QTest::newRow("a dozen, other seed") << 6u << 4000 << 12;
    QTest::newRow("few, other seed") << 7u << 4000 << 4;
}

void TstMetastockModel::randomSequences()
{
    QFETCH(uint, seed);
    QFETCH(int, operations);
    QFETCH(int, securities);
    // Declared before run, so it is destroyed after it: the writer inside run lets go of the
    // folder before the folder is deleted.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    Run run(seed, size_t(securities), dir.path(), python);
    // Stops at the first mismatch. From there on model and folder differ, and later operations
    // would report nothing but consequences.
    for (int i = 0; i < operations; ++i)
        QVERIFY2(run.step(i), run.failure.c_str());
    QVERIFY2(run.finish(), run.failure.c_str());
    if (securities > 255)
        QVERIFY2(run.usedMwd, "the run never went past 255 securities");
    qInfo("seed %u: %d operations, %d checkpoints, %ld records compared, up to %zu securities, %d strict checks%s",
          seed, run.ops, run.checkpoints, run.recordsCompared, run.mostSecurities, run.strictChecks,
          python.isEmpty() ? " (no python3)" : "");
}

QTEST_GUILESS_MAIN(TstMetastockModel)
#include "tst_metastock_model.moc"
