/*
 * Process helpers for Linux: ids of the process and of the calling thread (the kernel thread id),
 * the executable path via /proc/self/exe, letting another process attach to this one for crash
 * dumps under Yama's ptrace rules, and showing a folder through xdg-open in a detached session
 * whose exit is reaped by a background thread.
 */
#include "app/platform/PlatformProcesses.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kalvor::studio::platform
{
    int currentProcessId() noexcept
    {
        return static_cast<int> (::getpid());
    }

    int currentThreadId() noexcept
    {
        return static_cast<int> (::syscall (SYS_gettid));
    }

    std::filesystem::path currentExecutablePath()
    {
        std::error_code error;
        auto path = std::filesystem::read_symlink (selfExecutableLink(), error);
        // An unreadable link gives an empty path.
        return error ? std::filesystem::path() : path;
    }

    std::filesystem::path selfExecutableLink()
    {
        return "/proc/self/exe";
    }

    int allowDumpingBy (int processId) noexcept
    {
        // A non-positive id becomes 0, which clears any permitted tracer; returns 0 or an errno
        // value.
        const auto tracer = processId > 0 ? static_cast<unsigned long> (processId) : 0UL;

        if (::prctl (PR_SET_PTRACER, tracer, 0, 0, 0) == 0)
            return 0;

        // EINVAL: no Yama in this kernel, so there is no restriction to lift.
        return errno == EINVAL ? 0 : errno;
    }

    int dumpingAvailability() noexcept
    {
        std::ifstream scopeFile ("/proc/sys/kernel/yama/ptrace_scope");
        int scope = 0;

        // Scopes above 1 allow no attaching that PR_SET_PTRACER could permit, so they report
        // EPERM; an unreadable file reports 0.
        if (scopeFile >> scope)
            return scope <= 1 ? 0 : EPERM;

        return 0;
    }

    void revealInFileManager (const std::filesystem::path& path)
    {
        std::error_code ignored;
        // For a file, its containing folder is opened.
        const auto folder = std::filesystem::is_directory (path, ignored) ? path : path.parent_path();

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        // Standard streams go to /dev/null, and every other inherited descriptor is closed, so the
        // child holds none of ours.
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        // The child starts with nothing blocked and every catchable signal at its default, not
        // with this process's mask and handlers; SETSID puts it in its own session.
        sigset_t signals;
        sigemptyset (&signals);
        posix_spawnattr_setsigmask (&attributes, &signals);
        sigfillset (&signals);
        sigdelset (&signals, SIGKILL);
        sigdelset (&signals, SIGSTOP);
        posix_spawnattr_setsigdefault (&attributes, &signals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

        std::string program = "xdg-open";
        std::string argument = folder.native();
        // argv needs writable strings, hence the copies.
        std::vector<char*> argv { program.data(), argument.data(), nullptr };

        pid_t child = -1;
        // Searches PATH; returns an error number rather than setting errno.
        const int error = posix_spawnp (&child, program.c_str(), &actions, &attributes, argv.data(), environ);

        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        if (error != 0)
            throw std::system_error (error, std::generic_category(), "xdg-open could not be started");

        // The opener usually hands over to the file manager and ends at once; reap it
        // whenever it does so that it does not stay behind as a zombie.
        std::thread ([child]
                     {
                         int status = 0;
                         // Waits for this child only, retrying when interrupted.
                         while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
                         {
                         } })
            .detach();
    }
} // namespace kalvor::studio::platform

namespace kalvor::studio::platform
{
    void closeHandle (SystemHandle handle) noexcept
    {
        // Negative handles and ones beyond int range are ignored.
        if (handle >= 0 && handle <= INT_MAX)
            ::close (static_cast<int> (handle));
    }
} // namespace kalvor::studio::platform
