#pragma once
// What an action's wording means for the stored prices: the purpose texts
// of the exchange's corporate-action lists, in both their forms
//   "FVSPLT FRM RS 10 TO RS 5", "BONUS 1:1", "RIGHTS 45:301@PRM RS 290"
//   "Face Value Split (Sub-Division) - From Rs 10/- Per Share To Rs 2/- Per Share"
// and the ratios a user types ("1:1 bonus", "split 10 to 2",
// "consolidation 1 to 10", or a factor such as "2" or "0.1").
//
// The factor f is new shares per old share: a bonus a:b gives 1 + a/b, a
// face-value split or consolidation from X to Y gives X / Y. A line that
// holds several (a bonus and a split) gives their product. Case, Re/Rs,
// "Rs.", "/-" and missing spaces do not matter.
#include <QString>

namespace quillon::actions {

enum class ActionVerdict {
    Apply,       // factor holds what to adjust by
    NotApplied,  // rights, dividends, capital reductions, bonuses of
                 // debentures or preference shares, anything else
    ByHand,      // a demerger: the user decides
};

struct ActionReading {
    ActionVerdict verdict = ActionVerdict::NotApplied;
    double factor = 1.0;   // only for Apply
    QString what;          // one line for the user: "bonus 1:1 (×2)", "rights: not applied"
};

// The meaning of an exchange purpose text.
ActionReading readPurpose(const QString& purpose);

// A ratio as the user types it: the wordings readPurpose takes, or a bare
// factor. Anything that gives no factor (a rights text, "abc", 0, a
// negative or a factor outside 1/1000..1000) is ByHand or NotApplied with
// `what` saying why.
ActionReading readTypedRatio(const QString& text);

// "2", "0.1", "1.25": the factor as the journal and the screens show it.
QString factorText(double factor);

} // namespace quillon::actions
