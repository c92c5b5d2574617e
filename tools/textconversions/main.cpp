// kalvor-text-conversion-check <source root>
//
// Checks the sources for conversions between text and paths that throw or garble
// characters outside ASCII (tools/textconversions/TextConversionCheck.h). Prints each
// finding; exits 1 when there is one, 2 when the tree cannot be read.

#include "tools/textconversions/TextConversionCheck.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kalvor-text-conversion-check <source root>\n";
        return 2;
    }

    try
    {
        const auto findings = kalvor::textconversions::checkTree (argv[1]);

        for (const auto& finding : findings)
            std::cout << finding.file << ":" << finding.line << ": " << finding.rule << ": " << finding.message << "\n";

        std::cout << findings.size() << " conversions outside the UTF-8 helpers\n";
        return findings.empty() ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "kalvor-text-conversion-check: " << e.what() << "\n";
        return 2;
    }
}
