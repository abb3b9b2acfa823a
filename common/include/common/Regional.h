#pragma once
// The regional settings the screens rely on: date separator, short date
// pattern, decimal separator, and reading and writing dates and numbers
// under them. One small seam: the system's locale by default, replaceable
// by tests.
#include <QDate>
#include <QString>

class QLocale;

namespace quillon {

struct RegionalSettings {
    QString dateSeparator;     // "/", ".", "-"
    QString shortDatePattern;  // Qt pattern letters d, M, y: "dd/MM/yyyy"
    QChar decimalSeparator;    // '.' or ','
    QChar groupSeparator;      // thousands separator
};

class Regional {
public:
    // The settings in force: the system's, or those a test set.
    static const RegionalSettings& current();
    // Replaces the settings (tests); resetToSystem() goes back.
    static void set(const RegionalSettings& settings);
    static void resetToSystem();
    // The system locale's settings, with a numeric short date pattern put in
    // place of a non-numeric one.
    static RegionalSettings fromSystem();
    // The same for any locale (fromSystem() is fromLocale(QLocale::system())).
    static RegionalSettings fromLocale(const QLocale& locale);

    // Dates under the short pattern. Two-digit years read as 00-29 -> 20xx,
    // 30-99 -> 19xx.
    static QDate parseDate(const QString& text);
    // The same under another pattern.
    static QDate parseDate(const QString& text, const QString& pattern);
    static QString formatDate(const QDate& date);
    // Numbers with the decimal separator (group separators accepted on read).
    static double parseNumber(const QString& text, bool* ok);
    static QString formatNumber(double value, int decimals);
};

} // namespace quillon
