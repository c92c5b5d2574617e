#pragma once

#include "app/platform/ProcessHandle.h"

#include <string>
#include <vector>

namespace kalvor::studio::platform
{
    /** Starts a child process that inherits exactly the descriptors it is given and nothing
        else: standard input, output and error are /dev/null, the passed descriptors are
        renumbered from 3 upwards in the order given, and every other descriptor of this
        process (whether or not it is close-on-exec) stays behind. Signal dispositions and
        the signal mask start at their defaults in the child.
    */
    class ProcessLauncher
    {
    public:
        ProcessLauncher() = default;
        ~ProcessLauncher();

        ProcessLauncher (const ProcessLauncher&) = delete;
        ProcessLauncher& operator= (const ProcessLauncher&) = delete;

        /** Arranges for the child to receive these descriptors and returns the numbers it
            will see them under. Throws std::system_error. */
        std::vector<int> passDescriptors (const std::vector<int>& descriptors);

        /** Starts the program at `path` with the given argument vector (its first entry is
            the child's argv[0]). Throws std::system_error when it cannot be started. */
        ProcessHandle launch (const std::string& path, const std::vector<std::string>& arguments);

        /** The first descriptor number the child receives. */
        static constexpr int firstPassedDescriptor = 3;

    private:
        std::vector<int> duplicates;

        void closeDuplicates() noexcept;
    };
} // namespace kalvor::studio::platform
