#pragma once

#include "app/platform/ProcessHandle.h"

#include <string>
#include <vector>

namespace kalvor::studio::platform
{
    /** Starts a child process that inherits exactly the handles it is given and nothing
        else: no standard input, output or error, and every other handle of this process
        stays behind. On Linux the passed descriptors are renumbered from 3 upwards in the
        order given, and signal dispositions and the signal mask start at their defaults.
        On Windows the handles keep their values, are inheritable only while the child is
        created, and the child gets no window.
    */
    class ProcessLauncher
    {
    public:
        ProcessLauncher() = default;
        ~ProcessLauncher();

        ProcessLauncher (const ProcessLauncher&) = delete;
        ProcessLauncher& operator= (const ProcessLauncher&) = delete;

        /** Arranges for the child to receive these handles and returns the values it will
            see them under. Throws std::system_error. */
        std::vector<SystemHandle> passHandles (const std::vector<SystemHandle>& handles);

        /** Starts the program at `path` with the given argument vector (its first entry is
            the child's argv[0]). Throws std::system_error when it cannot be started. */
        ProcessHandle launch (const std::string& path, const std::vector<std::string>& arguments);

    private:
        std::vector<SystemHandle> duplicates;

        /** Windows: the process-thread attribute list that names the passed handles as the
            only ones the child inherits. */
        std::vector<unsigned char> attributeList;

        void closeDuplicates() noexcept;
    };
} // namespace kalvor::studio::platform
