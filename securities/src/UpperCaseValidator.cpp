#include "securities/UpperCaseValidator.h"

namespace quillon {

QValidator::State UpperCaseValidator::validate(QString& input, int&) const
{
    // One character for one: 'ß' has no single upper-case form and stays.
    for (QChar& c : input)
        if (c.isLower())
            c = c.toUpper();
    return Acceptable;
}

} // namespace quillon
