/*
 * Starts a child program with posix_spawn, either wired to two pipes or with its output going to a
 * file, and follows it until it ends. readSome splits the piped output into lines and keeps any
 * unfinished tail in pending, and waitForLine walks those lines with the nextUnread cursor.
 * isRunning reaps the child once and stores its wait status in exitStatus; after that, signals and
 * the destructor's kill are no longer sent. The free functions read /proc to find and end
 * processes that are not this process's children.
 */
#include "testsupport/SpawnedProcess.h"

#include "app/Utf8Paths.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kalvor::testsupport
{
    namespace
    {
        // Copies the current environment into a map, which drops entries without '=', lets a later
        // duplicate name win and sorts the names. It then applies the changes: a value sets the
        // name, and nullopt removes it.
        std::vector<std::string> environmentWith (const SpawnedProcess::EnvironmentChanges& changes)
        {
            std::map<std::string, std::string> environment;

            for (char** entry = environ; *entry != nullptr; ++entry)
            {
                const std::string text (*entry);
                if (const auto equals = text.find ('='); equals != std::string::npos)
                    environment[text.substr (0, equals)] = text.substr (equals + 1);
            }

            for (const auto& [name, value] : changes)
            {
                if (value.has_value())
                    environment[name] = *value;
                else
                    environment.erase (name);
            }

            std::vector<std::string> entries;
            for (const auto& [name, value] : environment)
                entries.push_back (name + "=" + value);

            return entries;
        }

        // The pointers point into the strings' own buffers, so the texts must stay alive and
        // unchanged until the spawn. The closing nullptr ends the list, as posix_spawn requires.
        std::vector<char*> pointersTo (std::vector<std::string>& texts)
        {
            std::vector<char*> pointers;
            for (auto& text : texts)
                pointers.push_back (text.data());

            pointers.push_back (nullptr);
            return pointers;
        }
    } // namespace

    SpawnedProcess::SpawnedProcess (const std::vector<std::string>& arguments,
                                    const EnvironmentChanges& environmentChanges,
                                    const std::filesystem::path& outputFile)
    {
        if (arguments.empty())
            throw std::invalid_argument ("no program to start");

        int toChild[2] = { -1, -1 }, fromChild[2] = { -1, -1 };
        // An empty output path selects the piped mode.
        const bool piped = outputFile.empty();

        // O_CLOEXEC keeps this process's pipe ends out of the child. The dup2 copies made for the
        // child's descriptors 0 and 1 do not carry the flag.
        if (piped && (::pipe2 (toChild, O_CLOEXEC) != 0 || ::pipe2 (fromChild, O_CLOEXEC) != 0))
            throw std::runtime_error ("pipe2 failed");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        if (piped)
        {
            posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
            posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);
        }
        else
        {
            // In file mode, standard input reads /dev/null and standard output appends to the
            // file, which is created with mode 0644 when missing. Standard error is a copy of
            // standard output.
            posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        }

        auto argumentTexts = arguments;
        auto environmentTexts = environmentWith (environmentChanges);
        const auto argv = pointersTo (argumentTexts);
        const auto envp = pointersTo (environmentTexts);

        // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
        const int error = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);

        // The parent closes the child's ends so that, once the child exits, reading the output
        // sees end of file instead of waiting on a write end still open here.
        if (piped)
        {
            ::close (toChild[0]);
            ::close (fromChild[1]);
            input = toChild[1];
            output = fromChild[0];
        }

        if (error != 0)
        {
            // The destructor does not run for a constructor that throws.
            if (piped)
            {
                ::close (input);
                ::close (output);
            }

            throw std::runtime_error ("cannot start " + arguments.front() + ": " + std::strerror (error));
        }
    }

    SpawnedProcess::~SpawnedProcess()
    {
        // A run never seen to end is killed and reaped here, so it leaves no zombie behind.
        if (! exitStatus.has_value())
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }

        if (input >= 0)
            ::close (input);

        if (output >= 0)
            ::close (output);
    }

    void SpawnedProcess::kill (int signal)
    {
        // Once the run has been reaped its id may belong to another process, so no signal is sent
        // after that.
        if (! exitStatus.has_value())
            ::kill (pid, signal);
    }

    int SpawnedProcess::crash()
    {
        kill (SIGSEGV);
        return 0;
    }

    int SpawnedProcess::abortRun()
    {
        kill (SIGABRT);
        return 0;
    }

    void SpawnedProcess::killAbruptly()
    {
        kill (SIGKILL);
    }

    bool exitedWith (const std::optional<int>& status, int code)
    {
        // A missing status matches none of these tests.
        return status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == code;
    }

    bool endedByCrash (const std::optional<int>& status)
    {
        return status.has_value() && WIFSIGNALED (*status) && WTERMSIG (*status) == SIGSEGV;
    }

    bool endedByAbort (const std::optional<int>& status)
    {
        return status.has_value() && WIFSIGNALED (*status) && WTERMSIG (*status) == SIGABRT;
    }

    bool endedByKill (const std::optional<int>& status)
    {
        return status.has_value() && WIFSIGNALED (*status) && WTERMSIG (*status) == SIGKILL;
    }

    bool SpawnedProcess::isRunning()
    {
        int status = 0;

        // WNOHANG makes the check return at once. The status is taken only once, because after
        // reaping, waitpid can no longer report it.
        if (! exitStatus.has_value() && ::waitpid (pid, &status, WNOHANG) == pid)
            exitStatus = status;

        return ! exitStatus.has_value();
    }

    std::optional<int> SpawnedProcess::waitForExit (std::chrono::milliseconds timeout)
    {
        const auto deadline = deadlineAfter (timeout);

        // While the pipe is open, the 10 ms poll in readSome is the pause between checks. With no
        // pipe, or after end of file, the loop sleeps instead so that it does not spin.
        while (isRunning())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;

            // Keep draining the output (the run may be blocked writing) while waiting.
            if (! readSome (std::chrono::milliseconds (10)) && (outputEnded || output < 0))
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        // Output written just before exit is collected before the status is returned.
        readAvailableOutput();
        return exitStatus;
    }

    bool SpawnedProcess::readSome (std::chrono::milliseconds timeout)
    {
        if (output < 0 || outputEnded)
            return false;

        pollfd entry { output, POLLIN, 0 };

        if (::poll (&entry, 1, static_cast<int> (timeout.count())) <= 0)
            return false;

        char buffer[4096];
        const auto count = ::read (output, buffer, sizeof (buffer));

        // Zero bytes means end of file and marks the output ended. A read error returns false
        // without marking it.
        if (count <= 0)
        {
            outputEnded = count == 0;
            return false;
        }

        pending.append (buffer, static_cast<std::size_t> (count));

        // Splits off each complete line: pending "ab\ncd" becomes the line "ab", with "cd" left
        // pending until its newline arrives.
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.push_back (pending.substr (0, end));
            pending.erase (0, end + 1);
        }

        return true;
    }

    void SpawnedProcess::readAvailableOutput()
    {
        while (readSome (std::chrono::milliseconds (0)))
        {
        }
    }

    std::optional<std::string> SpawnedProcess::waitForLine (const std::string& prefix, std::chrono::milliseconds timeout)
    {
        const auto deadline = deadlineAfter (timeout);

        for (;;)
        {
            // nextUnread also moves past lines without the prefix, so each line is offered to at
            // most one waitForLine call; linesStartingWith still sees them all.
            for (; nextUnread < lines.size(); ++nextUnread)
            {
                if (lines[nextUnread].rfind (prefix, 0) == 0)
                    return lines[nextUnread++].substr (prefix.size());
            }

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

            if (left.count() <= 0)
                return std::nullopt;

            // readSome may use all the remaining time, and the deadline is checked again on the
            // next pass.
            if (! readSome (left) && (outputEnded || output < 0))
                return std::nullopt; // the run is over: nothing more will come
        }
    }

    std::vector<std::string> SpawnedProcess::linesStartingWith (const std::string& prefix) const
    {
        std::vector<std::string> found;

        // Searches every line read so far, regardless of nextUnread. The unfinished text in
        // pending is not included.
        for (const auto& line : lines)
            if (line.rfind (prefix, 0) == 0)
                found.push_back (line.substr (prefix.size()));

        return found;
    }

    void SpawnedProcess::send (const std::string& line)
    {
        // A run started with an output file has no input pipe, so nothing is sent.
        if (input < 0)
            return;

        const auto text = line + "\n";
        [[maybe_unused]] const auto written = ::write (input, text.data(), text.size());
    }

    std::string SpawnedProcess::transcript() const
    {
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";

        return text + pending;
    }

    namespace
    {
        /** The parent's id and the state letter of a process, from /proc; empty when it is
            gone. */
        std::optional<std::pair<int, char>> parentAndState (int processId)
        {
            std::ifstream file ("/proc/" + std::to_string (processId) + "/stat");
            std::string text;

            if (! std::getline (file, text))
                return std::nullopt;

            // "pid (name) state ppid ...": the name may hold blanks and parentheses.
            const auto nameEnd = text.rfind (')');
            if (nameEnd == std::string::npos)
                return std::nullopt;

            // Reading after the last ')' skips the name whatever it holds: "12 (a) b) S 1" leaves
            // " S 1", which gives state 'S' and parent 1.
            std::istringstream rest (text.substr (nameEnd + 1));
            char state = 0;
            int parent = 0;

            if (! (rest >> state >> parent))
                return std::nullopt;

            return std::pair { parent, state };
        }
    } // namespace

    std::vector<int> childProcessIds (int processId)
    {
        std::vector<int> children;
        std::error_code error;

        // With the error_code overload, an unreadable /proc gives an empty list instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
        {
            const auto name = kalvor::studio::utf8Of (entry.path().filename());

            if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
                continue;

            const auto child = std::stoi (name);
            // Zombies ('Z') are left out, and a process that is gone before its stat file is read
            // is skipped.
            if (const auto found = parentAndState (child); found && found->first == processId && found->second != 'Z')
                children.push_back (child);
        }

        return children;
    }

    bool killProcess (int processId)
    {
        // Ids of 0 or below are refused, since kill with them signals groups of processes instead
        // of one process.
        if (processId <= 0 || ::kill (processId, SIGKILL) != 0)
            return false;

        // Until its parent reaps it, an ended process stays behind as a zombie.
        return waitForCondition ([&]
                                 {
                                     // The process is not this test's child, so it cannot be
                                     // reaped here. It counts as ended once its /proc entry is
                                     // gone or shows the zombie state.
                                     const auto found = parentAndState (processId);
                                     return ! found || found->second == 'Z'; });
    }

    std::string runCommand (const std::string& command)
    {
        std::string result;
        FILE* pipe = ::popen (command.c_str(), "r");

        // An empty string is returned when the shell cannot be started.
        if (pipe == nullptr)
            return result;

        std::array<char, 4096> buffer {};
        while (const auto count = std::fread (buffer.data(), 1, buffer.size(), pipe))
            result.append (buffer.data(), count);

        ::pclose (pipe);
        return result;
    }
} // namespace kalvor::testsupport
