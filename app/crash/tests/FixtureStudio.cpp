#include "app/crash/tests/FixtureStudio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kalvor::studio::crash::testing
{
    std::string FixtureStudio::executable()
    {
        return KALVOR_CRASH_FIXTURE_STUDIO;
    }

    FixtureStudio::FixtureStudio (const std::map<std::string, std::string>& extraEnvironment)
    {
        int toChild[2], fromChild[2];

        if (::pipe2 (toChild, O_CLOEXEC) != 0 || ::pipe2 (fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error ("pipe2 failed");

        std::map<std::string, std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (const auto equals = text.find ('='); equals != std::string::npos)
                environment[text.substr (0, equals)] = text.substr (equals + 1);
        }

        for (const auto& [name, value] : extraEnvironment)
            environment[name] = value;

        std::vector<std::string> entries;
        for (const auto& [name, value] : environment)
            entries.push_back (name + "=" + value);

        std::vector<char*> envp;
        for (auto& entry : entries)
            envp.push_back (entry.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);

        auto path = executable();
        std::vector<char*> argv { path.data(), nullptr };
        const int error = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);

        ::close (toChild[0]);
        ::close (fromChild[1]);
        input = toChild[1];
        output = fromChild[0];

        if (error != 0)
            throw std::runtime_error (std::string ("cannot start the fixture studio: ") + std::strerror (error));
    }

    FixtureStudio::~FixtureStudio()
    {
        if (! exitStatus.has_value())
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }

        ::close (input);
        ::close (output);
    }

    bool FixtureStudio::readSome (std::chrono::milliseconds timeout)
    {
        pollfd entry { output, POLLIN, 0 };

        if (outputEnded || ::poll (&entry, 1, static_cast<int> (timeout.count())) <= 0)
            return false;

        char buffer[4096];
        const auto count = ::read (output, buffer, sizeof (buffer));

        if (count <= 0)
        {
            outputEnded = count == 0;
            return false;
        }

        pending.append (buffer, static_cast<std::size_t> (count));

        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.push_back (pending.substr (0, end));
            pending.erase (0, end + 1);
        }

        return true;
    }

    std::optional<std::string> FixtureStudio::waitForLine (const std::string& prefix, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        for (;;)
        {
            for (; nextUnread < lines.size(); ++nextUnread)
            {
                if (lines[nextUnread].rfind (prefix, 0) == 0)
                    return lines[nextUnread++].substr (prefix.size());
            }

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

            if (left.count() <= 0)
                return std::nullopt;

            if (! readSome (left) && outputEnded)
                return std::nullopt; // the run is over: nothing more will come
        }
    }

    std::vector<std::string> FixtureStudio::linesStartingWith (const std::string& prefix) const
    {
        std::vector<std::string> found;

        for (const auto& line : lines)
            if (line.rfind (prefix, 0) == 0)
                found.push_back (line.substr (prefix.size()));

        return found;
    }

    void FixtureStudio::send (const std::string& command)
    {
        const auto line = command + "\n";
        [[maybe_unused]] const auto written = ::write (input, line.data(), line.size());
    }

    void FixtureStudio::kill (int signal)
    {
        ::kill (pid, signal);
    }

    std::optional<int> FixtureStudio::waitForExit (std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! exitStatus.has_value())
        {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exitStatus = status;
                break;
            }

            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;

            // Keep draining the output (the run may be blocked writing) while waiting.
            if (! readSome (std::chrono::milliseconds (10)) && outputEnded)
            {
                pollfd none {};
                ::poll (&none, 0, 10);
            }
        }

        while (readSome (std::chrono::milliseconds (0)))
        {
        }

        return exitStatus;
    }

    std::string FixtureStudio::transcript() const
    {
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";

        return text + pending;
    }

    std::vector<int> crashHelpersOf (int processId)
    {
        auto children = childProcessesOf (processId);
        std::erase_if (children, [] (int child)
                       {
                           const auto arguments = commandLineOf (child);
                           return arguments.size() < 2 || arguments[1] != "--studio-crash-helper"; });
        return children;
    }

    std::vector<int> childProcessesOf (int processId)
    {
        std::vector<int> children;
        DIR* proc = ::opendir ("/proc");

        while (const auto* entry = proc != nullptr ? ::readdir (proc) : nullptr)
        {
            const int candidate = std::atoi (entry->d_name);
            if (candidate <= 0)
                continue;

            std::ifstream statFile ("/proc/" + std::to_string (candidate) + "/stat");
            std::string stat ((std::istreambuf_iterator<char> (statFile)), std::istreambuf_iterator<char>());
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

    std::string runCommand (const std::string& command)
    {
        std::string result;
        FILE* pipe = ::popen (command.c_str(), "r");

        if (pipe == nullptr)
            return result;

        std::array<char, 4096> buffer {};
        while (const auto count = std::fread (buffer.data(), 1, buffer.size(), pipe))
            result.append (buffer.data(), count);

        ::pclose (pipe);
        return result;
    }
} // namespace kalvor::studio::crash::testing
