#pragma once

#include "testsupport/SpawnedProcess.h"

#include <map>
#include <string>
#include <vector>

namespace kalvor::studio::crash::testing
{
    using kalvor::testsupport::runCommand;

    /** One run of the fixture studio (CrashFixtureStudio.cpp) as a child process, with its
        standard output read line by line and commands written to its standard input. It
        inherits this test's environment (and so its temporary HOME) plus the extras given.
        A run still going when this object goes is killed. */
    class FixtureStudio : public kalvor::testsupport::SpawnedProcess
    {
    public:
        explicit FixtureStudio (const std::map<std::string, std::string>& extraEnvironment = {});

        /** The fixture's executable. */
        static std::string executable();
    };

    /** The processes whose parent is the given process. */
    std::vector<int> childProcessesOf (int processId);

    /** The children of the process that run as its crash helper. Other children (JUCE asks
        gsettings about the desktop theme, for instance) are left out. */
    std::vector<int> crashHelpersOf (int processId);

    /** A process's command line, one entry per argument. */
    std::vector<std::string> commandLineOf (int processId);
} // namespace kalvor::studio::crash::testing
