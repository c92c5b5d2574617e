/*
 * Starts the crash fixture executable as a child process with extra environment variables, and
 * finds a process's children through Linux's /proc. crashHelpersOf filters the answer of
 * childProcessesOf by what commandLineOf reads.
 */
#include "app/crash/tests/FixtureStudio.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace kalvor::studio::crash::testing
{
    std::string FixtureStudio::executable()
    {
        return KALVOR_CRASH_FIXTURE_STUDIO;
    }

    namespace
    {
        kalvor::testsupport::SpawnedProcess::EnvironmentChanges changesFrom (const std::map<std::string, std::string>& extraEnvironment)
        {
            return { extraEnvironment.begin(), extraEnvironment.end() };
        }
    } // namespace

    FixtureStudio::FixtureStudio (const std::map<std::string, std::string>& extraEnvironment)
        : SpawnedProcess ({ executable() }, changesFrom (extraEnvironment))
    {
    }

    std::vector<int> crashHelpersOf (int processId)
    {
        auto children = childProcessesOf (processId);
        std::erase_if (children, [] (int child)
                       {
                           const auto arguments = commandLineOf (child);
                           // Keeps a child only when its second argument is the helper flag; a
                           // child that has ended by now reads as an empty command line and is
                           // dropped.
                           return arguments.size() < 2 || arguments[1] != "--studio-crash-helper"; });
        return children;
    }

    std::vector<int> childProcessesOf (int processId)
    {
        std::vector<int> children;
        DIR* proc = ::opendir ("/proc");

        // When opendir failed, proc is null and the loop ends at once with no children.
        while (const auto* entry = proc != nullptr ? ::readdir (proc) : nullptr)
        {
            const int candidate = std::atoi (entry->d_name);
            // Names such as self give 0 here.
            if (candidate <= 0)
                continue;

            std::ifstream statFile ("/proc/" + std::to_string (candidate) + "/stat");
            std::string stat ((std::istreambuf_iterator<char> (statFile)), std::istreambuf_iterator<char>());
            // A process name may hold spaces or ')', so the fields after the last ')' are read as
            // state and parent id; a process gone meanwhile leaves the text empty and is skipped.
            const auto afterName = stat.rfind (')');

            if (afterName == std::string::npos)
                continue;

            std::istringstream fields (stat.substr (afterName + 1));
            char state = 0;
            int parent = 0;
            fields >> state >> parent;

            if (parent == processId)
                children.push_back (candidate);
        }

        if (proc != nullptr)
            ::closedir (proc);

        return children;
    }

    std::vector<std::string> commandLineOf (int processId)
    {
        std::ifstream in ("/proc/" + std::to_string (processId) + "/cmdline", std::ios::binary);
        std::vector<std::string> arguments;
        std::string argument;

        while (std::getline (in, argument, '\0'))
            arguments.push_back (argument);

        return arguments;
    }
} // namespace kalvor::studio::crash::testing
