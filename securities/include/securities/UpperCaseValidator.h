#pragma once
// The symbol boxes' key filter: every lower-case letter typed (or pasted)
// becomes its upper-case form; digits, punctuation and everything else stay.
// Text a screen sets itself is shown as it is.
#include <QValidator>

namespace quillon {

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace quillon
