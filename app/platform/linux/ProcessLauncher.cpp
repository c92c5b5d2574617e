/*
 * Starts a program with posix_spawn and returns a pidfd-backed handle for it. Standard input and
 * output go to /dev/null, and descriptors chosen with passHandles appear in the child from 3
 * upwards. Every higher descriptor is closed in the child, which also starts with no blocked
 * signals and default handlers. passHandles must come before launch, since launch closes the
 * prepared copies whether or not spawning succeeds; the destructor closes any copies still left.
 */
#include "app/platform/ProcessLauncher.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// Lets the child receive the parent's environment unchanged.
extern char** environ;

namespace kalvor::studio::platform
{
    namespace
    {
        /** The child sees the passed descriptors from this number upwards. */
        constexpr int firstPassedDescriptor = 3;

        [[noreturn]] void throwError (int error, const char* what)
        {
            throw std::system_error (error, std::generic_category(), what);
        }

        /** posix_spawn's C structures, released whatever happens. */
        struct SpawnSetup
        {
            // The ready flags record which init succeeded, so the destructor destroys only
            // structures that exist.
            posix_spawn_file_actions_t actions {};
            posix_spawnattr_t attributes {};
            bool actionsReady = false, attributesReady = false;

            ~SpawnSetup()
            {
                if (actionsReady)
                    posix_spawn_file_actions_destroy (&actions);

                if (attributesReady)
                    posix_spawnattr_destroy (&attributes);
            }
        };
    } // namespace

    ProcessLauncher::~ProcessLauncher() { closeDuplicates(); }

    void ProcessLauncher::closeDuplicates() noexcept
    {
        for (auto descriptor : duplicates)
            ::close (static_cast<int> (descriptor));

        duplicates.clear();
    }

    // For descriptors {10, 7}, lowest is 5, the copies land at 5 or above, and {3, 4} is returned.
    // A call replaces any earlier preparation. An out-of-range handle throws EBADF and a failing
    // fcntl throws errno, in both cases after closing the copies made so far.
    std::vector<SystemHandle> ProcessLauncher::passHandles (const std::vector<SystemHandle>& descriptors)
    {
        closeDuplicates();

        // Copies above every target number, so that moving them into place in the child can
        // never overwrite a descriptor that is still to be moved.
        const int lowest = firstPassedDescriptor + static_cast<int> (descriptors.size());
        std::vector<SystemHandle> childNumbers;

        for (auto descriptor : descriptors)
        {
            // The copies are close-on-exec, so no other exec in this process inherits them; a dup2
            // target in the child is not.
            const int copy = descriptor >= 0 && descriptor <= INT_MAX ? ::fcntl (static_cast<int> (descriptor), F_DUPFD_CLOEXEC, lowest) : -1;

            if (copy < 0)
            {
                const int error = copy == -1 && descriptor >= 0 && descriptor <= INT_MAX ? errno : EBADF;
                closeDuplicates();
                throwError (error, "fcntl");
            }

            duplicates.push_back (copy);
            childNumbers.push_back (firstPassedDescriptor + static_cast<int> (childNumbers.size()));
        }

        return childNumbers;
    }

    ProcessHandle ProcessLauncher::launch (const std::string& path, const std::vector<std::string>& arguments)
    {
        SpawnSetup setup;

        if (int error = posix_spawn_file_actions_init (&setup.actions); error != 0)
            throwError (error, "posix_spawn_file_actions_init");

        setup.actionsReady = true;

        if (int error = posix_spawnattr_init (&setup.attributes); error != 0)
            throwError (error, "posix_spawnattr_init");

        setup.attributesReady = true;

        // Each step runs only while error is still 0, so the first failure is the one reported.
        int error = posix_spawn_file_actions_addopen (&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        error = error != 0 ? error : posix_spawn_file_actions_addopen (&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        error = error != 0 ? error : posix_spawn_file_actions_addopen (&setup.actions, 2, "/dev/null", O_WRONLY, 0);

        for (std::size_t i = 0; i < duplicates.size() && error == 0; ++i)
            error = posix_spawn_file_actions_adddup2 (&setup.actions, static_cast<int> (duplicates[i]), firstPassedDescriptor + static_cast<int> (i));

        const int firstClosed = firstPassedDescriptor + static_cast<int> (duplicates.size());
        // Closes everything from just above the passed range, including the copies and any
        // inherited descriptor without close-on-exec: with two passed, from 5 upwards.
        error = error != 0 ? error : posix_spawn_file_actions_addclosefrom_np (&setup.actions, firstClosed);

        sigset_t signals;
        sigemptyset (&signals);
        // An empty mask keeps the child from inheriting signals blocked in the launching thread.
        error = error != 0 ? error : posix_spawnattr_setsigmask (&setup.attributes, &signals);

        sigfillset (&signals);
        sigdelset (&signals, SIGKILL);
        // SIGKILL and SIGSTOP cannot have their disposition changed, so they are left out of the
        // reset.
        sigdelset (&signals, SIGSTOP);
        error = error != 0 ? error : posix_spawnattr_setsigdefault (&setup.attributes, &signals);
        error = error != 0 ? error : posix_spawnattr_setflags (&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        if (error != 0)
            throwError (error, "posix_spawn set-up");

        // The pointers borrow from arguments, which outlives the spawn.
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));

        argv.push_back (nullptr);

        pid_t child = -1;
        // The path is used as given, without a PATH search.
        error = posix_spawn (&child, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
        // Closing the copies here means each launch needs its own passHandles call.
        closeDuplicates();

        if (error != 0)
            throwError (error, "posix_spawn");

        // If no pidfd can be opened, the child is killed and reaped so that no unowned process
        // remains, then the error is rethrown.
        try
        {
            return ProcessHandle::forChild (child);
        }
        catch (...)
        {
            ::kill (child, SIGKILL);
            int status = 0;
            ::waitpid (child, &status, 0);
            throw;
        }
    }
} // namespace kalvor::studio::platform
