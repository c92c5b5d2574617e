// kalvor-layering-check <source root> <link graph>
//
// Checks that every library of the layout links and includes only what the order of
// building lets it use (tools/layering/LayeringCheck.h). Prints each violation; exits 1
// when there is one, 2 when the link graph cannot be read.

#include "tools/layering/LayeringCheck.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: kalvor-layering-check <source root> <link graph>\n";
        return 2;
    }

    try
    {
        const auto libraries = kalvor::layering::readLinkGraph (argv[2]);
        const auto violations = kalvor::layering::findViolations (libraries, argv[1]);

        for (const auto& violation : violations)
            std::cout << violation << "\n";

        std::cout << libraries.size() << " libraries checked, " << violations.size() << " uses against the order of building\n";
        return violations.empty() ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "kalvor-layering-check: " << e.what() << "\n";
        return 2;
    }
}
