#pragma once
// quillon-cli's commands run in the test's own process (cli::Run, the table
// behind the front): the exit code and what the command wrote to standard
// output and standard error. For the tests that link the commands' library
// (Quillon::cli_commands or the like), which gives CliCommands.h.
#include "CliCommands.h"

#include <QString>
#include <QStringList>

#include <sstream>
#include <string>
#include <vector>

namespace quillon::test {

struct CliResult {
    int code = -1;
    QString out, err;
};

inline CliResult runCli(const QStringList& args)
{
    std::vector<std::string> argv;
    for (const QString& a : args)
        argv.push_back(a.toStdString());
    std::ostringstream out, err;
    CliResult r;
    r.code = quillon::cli::Run(argv, out, err);
    r.out = QString::fromStdString(out.str());
    r.err = QString::fromStdString(err.str());
    return r;
}

} // namespace quillon::test
