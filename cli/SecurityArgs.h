#pragma once
// What the commands of quillon-cli share: their arguments as text, options,
// ISO dates, how they end, and the event loop the downloads need.
#include "CliCommands.h"

#include "common/Dates.h"
#include "common/Outcome.h"

#include <QDate>
#include <QString>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QCoreApplication;

namespace quillon::cli {

inline QString ArgText(const std::string& arg)
{
    return QString::fromLocal8Bit(arg);
}

inline std::string StdText(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// "yyyy-mm-dd" and nothing else; an invalid date otherwise.
inline QDate IsoDate(const std::string& arg)
{
    return dateFromIsoText(ArgText(arg));
}

// Bad usage: the message, the usage text, exit 2.
inline int UsageFailure(std::ostream& err, const std::string& message)
{
    err << "quillon-cli: " << message << "\n\n" << UsageText();
    return kExitUsage;
}

// A refused or failed job: the message, exit 1.
inline int JobFailure(std::ostream& err, const QString& message)
{
    err << "quillon-cli: " << StdText(message) << '\n';
    return kExitFailed;
}

// An argument that looks like an option ("-" alone is not one).
inline bool IsOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// The value of an option given as "--opt VALUE" or "--opt=VALUE" at args[i]
// (i moves past a separate value); false when args[i] is not that option.
// A missing value is reported through missing.
inline bool OptionValue(const std::vector<std::string>& args, size_t& i, const std::string& option,
                        std::string& value, bool& missing)
{
    const std::string& a = args[i];
    if (a == option) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (a.rfind(option + "=", 0) == 0) {
        value = a.substr(option.size() + 1);
        return true;
    }
    return false;
}

// Whether the folder is there to be worked on; a failure says what is
// there instead.
Outcome<void> CheckFolder(const std::string& folder);

// The downloads need Qt's event loop; the tool makes one when none runs
// (null when there is one already).
std::unique_ptr<QCoreApplication> EnsureApplication();

} // namespace quillon::cli
