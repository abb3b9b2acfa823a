// quillon-cli: runs the reading commands itself and hands every other
// command line to quillon-cli-commands, the program of the whole command
// table, so that list, dump, --version and --help start without loading the
// network, picture and ZIP libraries.
#include "ReadCommands.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

// The folder this program was started from ("" when unknown).
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, size_t(n));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    int code = 0;
    if (quillon::cli::RunReading(argc, argv, std::cout, std::cerr, code))
        return code;
    // Beside this program in the build tree; where it is installed.
    const std::string folder = ProgramFolder();
    int error = ENOENT;
    for (const char* relative : {"quillon-cli-commands", QUILLON_CLI_COMMANDS_RELATIVE}) {
        const std::string path = folder + "/" + relative;
        ::execv(path.c_str(), argv);
        if (errno != ENOENT || error == ENOENT)
            error = errno;
    }
    std::cerr << "quillon-cli: the program quillon-cli-commands, which runs this command, cannot be started ("
              << std::strerror(error) << ").\n";
    return 1;
}
