// kalvor-layering-check <source root> <link graph> [<programs file>]
//
// Checks that every library of the layout links and includes only what the order of
// building lets it use (tools/layering/LayeringCheck.h) and, given the programs file, that
// every program hosting the VST3 test plug-ins has them built first
// (tools/layering/TestPluginDependencies.h). Prints each violation; exits 1 when there is
// one, 2 when a file of the build cannot be read.

#include "tools/layering/LayeringCheck.h"
#include "tools/layering/TestPluginDependencies.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: kalvor-layering-check <source root> <link graph> [<programs file>]\n";
        return 2;
    }

    try
    {
        const auto libraries = kalvor::layering::readLinkGraph (argv[2]);
        auto violations = kalvor::layering::findViolations (libraries, argv[1]);
        std::cout << libraries.size() << " libraries checked, " << violations.size() << " uses against the order of building\n";

        if (argc == 4)
        {
            const auto programs = kalvor::layering::readPrograms (argv[3]);
            const auto missing = kalvor::layering::findMissingTestPluginDependencies (programs, argv[1]);
            std::cout << programs.size() << " programs checked, " << missing.size() << " hosting the test plug-ins without building them first\n";
            violations.insert (violations.end(), missing.begin(), missing.end());
        }

        for (const auto& violation : violations)
            std::cout << violation << "\n";

        return violations.empty() ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "kalvor-layering-check: " << e.what() << "\n";
        return 2;
    }
}
