#pragma once

#include "testsupport/TestTimeouts.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::testsupport
{
    /** A program run as a child process of the test, seen as the system sees it: its
        process id, signals sent to it, and the wait status it ends with (so a test can
        tell a crash from a clean exit). It gets this process's environment with the
        changes given.

        Its standard input and output are pipes to this object (send, waitForLine), or,
        when an output file is given, its standard output and error go to that file and
        its standard input is empty. A run still going when the object goes is killed
        and reaped.

        On Windows the wait status is the run's exit code (a crash ends it with the
        exception's code), and only runs with an output file can be started.
    */
    class SpawnedProcess
    {
    public:
        /** A name mapped to a value is set in the child's environment; a name mapped to
            nothing is removed from it. */
        using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

        /** Starts arguments[0] with these arguments (arguments[0] included). Throws
            std::runtime_error when the program cannot be started. */
        explicit SpawnedProcess (const std::vector<std::string>& arguments,
                                 const EnvironmentChanges& environment = {},
                                 const std::filesystem::path& outputFile = {});
        ~SpawnedProcess();

        SpawnedProcess (const SpawnedProcess&) = delete;
        SpawnedProcess& operator= (const SpawnedProcess&) = delete;

        int processId() const noexcept { return pid; }

#ifndef _WIN32
        void kill (int signal);
#endif

        /** Makes the run crash as a fault of its own would: on Linux a SIGSEGV sent to it,
            on Windows an access violation on a thread started in it at an address where
            nothing is mapped. Returns the id of the thread that crashes on Windows; 0 on
            Linux, where the system picks the thread that takes the signal. */
        int crash();

        /** Makes the run end through the C runtime's abort(): on Linux a SIGABRT sent to it
            (the signal abort() raises), on Windows a thread started in it that calls the
            runtime's abort(). Returns the thread's id as crash() does. */
        int abortRun();

        /** Ends the run at once, as a user's kill does: SIGKILL on Linux, TerminateProcess
            on Windows. */
        void killAbruptly();

        /** True until the run has ended (an ended run is reaped here). */
        bool isRunning();

        /** Waits for the run to end; returns its wait status, or nothing when the deadline
            (scaled by timeoutFactor()) passes first. */
        std::optional<int> waitForExit (std::chrono::milliseconds timeout = defaultTimeout);

        /** Waits for the next output line starting with the prefix and returns the rest of
            it; nothing when the run ends or the deadline (scaled) passes first. */
        std::optional<std::string> waitForLine (const std::string& prefix,
                                                std::chrono::milliseconds timeout = defaultTimeout);

        /** Reads whatever output the run has written by now, without waiting. */
        void readAvailableOutput();

        /** Every output line with this prefix read so far (prefix removed). */
        std::vector<std::string> linesStartingWith (const std::string& prefix) const;

        /** Writes one line to the run's standard input. */
        void send (const std::string& line);

        /** Everything read from the run's output so far, for failure messages. */
        std::string transcript() const;

    private:
        int pid = -1;
        int input = -1, output = -1;
        std::string pending;
        std::vector<std::string> lines;
        std::size_t nextUnread = 0;
        std::optional<int> exitStatus;
        bool outputEnded = false;
        void* processHandle = nullptr; // Windows

        bool readSome (std::chrono::milliseconds timeout);
    };

    /** True for the wait status of a run that exited by itself with that code. */
    bool exitedWith (const std::optional<int>& status, int code);

    /** True for the wait status of a run that SpawnedProcess::crash ended. */
    bool endedByCrash (const std::optional<int>& status);

    /** True for the wait status of a run that abort() ended (SpawnedProcess::abortRun):
        on Linux killed by SIGABRT, on Windows exit code 3, as the runtime's abort() ends it. */
    bool endedByAbort (const std::optional<int>& status);

    /** True for the wait status of a run that SpawnedProcess::killAbruptly ended. */
    bool endedByKill (const std::optional<int>& status);

    /** The ids of the child processes of a process that are still running. */
    std::vector<int> childProcessIds (int processId);

    /** Ends a process that is not the test's own child at once, as a user's kill does, and
        waits (to the scaled default deadline) until it has ended; false when it could not. */
    bool killProcess (int processId);

    /** Runs a command through the shell and returns its standard output. */
    std::string runCommand (const std::string& command);

    /** Waits for a condition that another process makes true, checking it every 20 ms,
        until the deadline (scaled by timeoutFactor()). Returns the condition's last answer. */
    bool waitForCondition (const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = defaultTimeout);
} // namespace kalvor::testsupport
