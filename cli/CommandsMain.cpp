// quillon-cli-commands: every command of the table (see CliCommands.h), as
// quillon-cli starts it for the commands it does not run itself.
#include "CliCommands.h"

#include <iostream>

int main(int argc, char** argv)
{
    return quillon::cli::Run(argc, argv, std::cout, std::cerr);
}
