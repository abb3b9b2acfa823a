#pragma once
// Guards for tests: a private settings store and fixed regional settings,
// each for the scope of the guard.
#include "common/Regional.h"

#include <QString>
#include <QTemporaryDir>

namespace quillon::test {

// Points QSettings' user scope (native and INI) at a fresh temporary folder
// for the guard's life; afterwards at the folder of the guard around it, or
// the user's configuration folder again.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    QString path() const { return dir_.path(); }
    bool isValid() const { return dir_.isValid(); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

// Regional settings built in one line: separator, pattern, decimal and
// group separators.
RegionalSettings regional(const QString& dateSeparator, const QString& shortDatePattern,
                          QChar decimalSeparator = u'.', QChar groupSeparator = u',');

// Sets the regional settings for the guard's life and puts the previous ones
// back afterwards.
class RegionalGuard {
public:
    explicit RegionalGuard(const RegionalSettings& s) : previous_(Regional::current())
    {
        Regional::set(s);
    }
    ~RegionalGuard() { Regional::set(previous_); }
    RegionalGuard(const RegionalGuard&) = delete;
    RegionalGuard& operator=(const RegionalGuard&) = delete;

private:
    RegionalSettings previous_;
};

} // namespace quillon::test
