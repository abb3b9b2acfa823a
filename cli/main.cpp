#include "CliCommands.h"

#include <iostream>

int main(int argc, char** argv)
{
    return quillon::cli::Run(argc, argv, std::cout, std::cerr);
}
