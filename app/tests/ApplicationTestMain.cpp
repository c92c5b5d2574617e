// The application tests start the studio's real crash collection in this process, and
// crash collection starts its helper from this same executable with "--studio-crash-helper".
// So, like the studio, this program plays the helper's role when asked, before any test.

#include "app/crash/Crash.h"
#include "testsupport/TestProgram.h"

#include <string_view>

int main (int argc, char** argv)
{
    if (argc > 1 && std::string_view (argv[1]) == "--studio-crash-helper")
    {
        juce::StringArray parameters;
        for (int i = 1; i < argc; ++i)
            parameters.add (argv[i]);

        kalvor::studio::crash::runCrashHelperIfRequested (parameters.joinIntoString (" "));
        return 0;
    }

    return kalvor::testsupport::runTestProgram (argc, argv);
}
