/*
 * Turns the wording of a corporate action into a verdict and, where prices are to be adjusted, one
 * factor. The text is brought to one form, then searched for a demerger, a bonus ratio and a
 * face-value change, in that order. The ratios found multiply into one factor, and only a text
 * with neither is sorted into rights, capital reduction, dividend or the rest. readTypedRatio
 * tries a bare number first and sends other text down the same path.
 */
#include "actions/core/ActionText.h"

#include <QRegularExpression>

#include <cmath>

namespace quillon::actions {

namespace {

// Both ends are allowed. A factor outside them is held back: readPurpose leaves it to the user,
// readTypedRatio does not apply it.
constexpr double kSmallestFactor = 0.001;
constexpr double kLargestFactor = 1000.0;

// Upper case, "/-" and "Rs." folded, blanks made single.
QString normalised(const QString& text)
{
    QString t = text.toUpper();
    t.replace(QStringLiteral("/-"), QStringLiteral(" "));
    // The digit that must follow keeps words such as RECORD whole. "Rs.10/- Per Share" ends as "RS
    // 10 PER SHARE", the one form the later patterns have to know.
    static const QRegularExpression currency(QStringLiteral("\\bR[SE]\\.?\\s*(?=\\d)"));
    t.replace(currency, QStringLiteral("RS "));
    t.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return t.trimmed();
}

bool has(const QString& t, const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(t).hasMatch();
}

// "FRM RS 10 TO RS 5", "FROM RS 10 PER SHARE TO RS 2", "10 TO 2", "10TO2".
bool fromTo(const QString& t, qsizetype start, double& from, double& to)
{
    static const QRegularExpression re(QStringLiteral(
        "(?:FR(?:O)?M)?\\s*(?:RS\\s*)?(\\d+(?:\\.\\d+)?)\\s*(?:EACH\\s*)?(?:PER\\s*(?:EQUITY\\s*)?SHARE\\s*)?"
        "(?:-\\s*)?TO\\s*(?:RS\\s*)?(\\d+(?:\\.\\d+)?)"));
    // The search starts at the split word, so figures written before it are not taken for face
    // values.
    const QRegularExpressionMatch m = re.match(t, start);
    if (!m.hasMatch())
        return false;
    from = m.captured(1).toDouble();
    to = m.captured(2).toDouble();
    // The caller divides one by the other, so a 0 counts as no face values found.
    return from > 0 && to > 0;
}

ActionReading notApplied(const QString& what)
{
    return {ActionVerdict::NotApplied, 1.0, what};
}

} // namespace

QString factorText(double factor)
{
    // Ten significant digits: a 1:3 bonus reads 1.333333333, while the factor used for adjusting
    // keeps its full precision.
    return QString::number(factor, 'g', 10);
}

ActionReading readPurpose(const QString& purpose)
{
    const QString t = normalised(purpose);
    if (t.isEmpty())
        return notApplied(QStringLiteral("no purpose given: not applied"));
    // Tested before the ratios, so a demerger whose text also names a bonus or a split is still
    // left to the user.
    if (has(t, "DEMERGER|DE-MERGER|SCHEME OF ARRANGEMENT"))
        return {ActionVerdict::ByHand, 1.0, QStringLiteral("demerger: decide by hand")};

    double factor = 1.0;
    QStringList parts;

    // Bonuses: "BONUS 1:1", "1:1 BONUS", "BONUS1:1"; of debentures or
    // preference shares they do not change the equity's price.
    static const QRegularExpression bonusAfter(QStringLiteral("BONUS[^0-9:]{0,40}?(\\d+)\\s*:\\s*(\\d+)"));
    static const QRegularExpression bonusBefore(QStringLiteral("(\\d+)\\s*:\\s*(\\d+)\\s*BONUS"));
    QRegularExpressionMatch bonus = bonusAfter.match(t);
    if (!bonus.hasMatch())
        bonus = bonusBefore.match(t);
    if (bonus.hasMatch()) {
        const QString around = bonus.captured(0);
        if (has(t, "\\bDEB|DEBENTURE|\\bPREF|NCRPS|\\bCRPS|\\bDVR|\\bNCD"))
            return notApplied(QStringLiteral("bonus of debentures or preference shares: not applied"));
        // a new shares for b held: 1:2 gives 1 + 1/2 = 1.5. A 0 on either side is turned away
        // before the division.
        const double a = bonus.captured(1).toDouble(), b = bonus.captured(2).toDouble();
        if (a <= 0 || b <= 0)
            return notApplied(QStringLiteral("bonus %1: not a ratio").arg(around));
        factor *= 1.0 + a / b;
        parts << QStringLiteral("bonus %1:%2").arg(bonus.captured(1), bonus.captured(2));
    }

    // Face-value splits and consolidations: "FVSPLT", "FV SPLIT",
    // "SPLIT", "SUB-DIVISION", "CONSOLIDATION"; X to Y gives X / Y.
    static const QRegularExpression split(QStringLiteral(
        "F\\s*V\\s*SPLI?T|FACE\\s*VALUE\\s*SPLIT|SUB\\s*-?\\s*DIVISION|\\bSPLIT|CONSOLIDATION|\\bCONSOL"));
    const QRegularExpressionMatch s = split.match(t);
    if (s.hasMatch()) {
        double from = 0, to = 0;
        // This ends the reading even when a bonus was found, since adjusting by the bonus alone
        // would leave out part of the action.
        if (!fromTo(t, s.capturedStart(), from, to))
            return {ActionVerdict::ByHand, 1.0, QStringLiteral("split or consolidation without its face values: decide by hand")};
        // 10 to 2 gives 5 and 1 to 10 gives 0.1. After a 1:1 bonus the split from 10 to 2 makes
        // the product 2 × 5 = 10.
        factor *= from / to;
        const bool consolidation = to > from;
        parts << QStringLiteral("%1 %2 to %3")
                     .arg(consolidation ? QStringLiteral("consolidation") : QStringLiteral("split"),
                          factorText(from), factorText(to));
    }

    // Reached with no parts only when neither ratio was found, so a dividend or rights issue named
    // beside a bonus does not stop the bonus. DIV also occurs in SUB-DIVISION, which is why it may
    // only be looked for here.
    if (parts.isEmpty()) {
        if (has(t, "RIGHTS"))
            return notApplied(QStringLiteral("rights: not applied"));
        if (has(t, "CAP\\s*RED|CAPITAL\\s*REDUCTION|REDUCTION\\s*OF\\s*CAPITAL"))
            return notApplied(QStringLiteral("capital reduction: not applied"));
        if (has(t, "DIV|DIVIDEND"))
            return notApplied(QStringLiteral("dividend: not applied"));
        return notApplied(QStringLiteral("no split, bonus or consolidation: not applied"));
    }
    // The product is tested, not its parts, as two ordinary ratios can multiply to one out of
    // range.
    if (!std::isfinite(factor) || factor < kSmallestFactor || factor > kLargestFactor)
        return {ActionVerdict::ByHand, 1.0, QStringLiteral("factor %1 is out of reach: decide by hand").arg(factorText(factor))};
    return {ActionVerdict::Apply, factor,
            QStringLiteral("%1 (×%2)").arg(parts.join(QStringLiteral(" and ")), factorText(factor))};
}

ActionReading readTypedRatio(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression bare(QStringLiteral("^(?:FACTOR\\s*)?(\\d+(?:\\.\\d+)?|\\.\\d+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The pattern takes no sign, so "-2" is not read as a number; it goes on to readPurpose, which
    // finds no action in it.
    if (const QRegularExpressionMatch m = bare.match(t); m.hasMatch()) {
        const double f = m.captured(1).toDouble();
        if (!(f >= kSmallestFactor && f <= kLargestFactor))
            return notApplied(QStringLiteral("factor %1 is not between 0.001 and 1000").arg(m.captured(1)));
        return {ActionVerdict::Apply, f, QStringLiteral("factor %1").arg(factorText(f))};
    }
    return readPurpose(t);
}

} // namespace quillon::actions
