#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::studio::crash::testing
{
    /** One run of the fixture studio (CrashFixtureStudio.cpp) as a child process, with its
        standard output read line by line and commands written to its standard input. It
        inherits this test's environment (and so its temporary HOME) plus the extras given.
        A run still going when this object goes is killed. */
    class FixtureStudio
    {
    public:
        explicit FixtureStudio (const std::map<std::string, std::string>& extraEnvironment = {});
        ~FixtureStudio();

        FixtureStudio (const FixtureStudio&) = delete;
        FixtureStudio& operator= (const FixtureStudio&) = delete;

        int processId() const noexcept { return pid; }

        /** Waits for the next line starting with the prefix and returns the rest of it. */
        std::optional<std::string> waitForLine (const std::string& prefix,
                                                std::chrono::milliseconds timeout = std::chrono::seconds (30));

        /** Every line with this prefix read so far (prefix removed). */
        std::vector<std::string> linesStartingWith (const std::string& prefix) const;

        void send (const std::string& command);
        void kill (int signal);

        /** Waits for the run to end; returns its wait status, or nothing on time-out. */
        std::optional<int> waitForExit (std::chrono::milliseconds timeout = std::chrono::seconds (30));

        /** Everything read so far, for failure messages. */
        std::string transcript() const;

        /** The fixture's executable. */
        static std::string executable();

    private:
        int pid = -1;
        int input = -1, output = -1;
        std::string pending;
        std::vector<std::string> lines;
        std::size_t nextUnread = 0;
        std::optional<int> exitStatus;
        bool outputEnded = false;

        bool readSome (std::chrono::milliseconds timeout);
    };

    /** The processes whose parent is the given process. */
    std::vector<int> childProcessesOf (int processId);

    /** The children of the process that run as its crash helper. Other children (JUCE asks
        gsettings about the desktop theme, for instance) are left out. */
    std::vector<int> crashHelpersOf (int processId);

    /** A process's command line, one entry per argument. */
    std::vector<std::string> commandLineOf (int processId);

    /** Runs a command through the shell and returns its standard output. */
    std::string runCommand (const std::string& command);
} // namespace kalvor::studio::crash::testing
