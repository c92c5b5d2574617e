/*
 * Tests the Linux process and crash primitives. They check that a launched child holds exactly the
 * passed descriptors and that a missing program throws ENOENT. They also check that EntryLock
 * excludes a second holder and refuses links and FIFOs. Finally, they check that crash handlers
 * are installed on every crash signal and that restoring them keeps a handler installed later by
 * someone else.
 */
#include "app/platform/CrashHandlers.h"
#include "app/platform/EntryLock.h"
#include "app/platform/InterProcessEvent.h"
#include "app/platform/ProcessHandle.h"
#include "app/platform/ProcessLauncher.h"
#include "app/platform/SharedMemoryBlock.h"
#include "app/platform/linux/CrashSignalRecord.h"

#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestTimeouts.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

using namespace kalvor::studio;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (ProcessLauncher, ChildGetsExactlyThePassedDescriptorsRenumberedFromThree)
{
    TestFolder folder;
    auto first = platform::InterProcessEvent::create();
    auto second = platform::InterProcessEvent::create();

    // An inheritable descriptor that is not passed must still stay behind.
    const int stray = ::open (folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE (stray, 0);

    platform::ProcessLauncher launcher;
    // Order decides numbering: second becomes 3 and first becomes 4.
    EXPECT_EQ (launcher.passHandles ({ second.handle(), first.handle() }), (std::vector<platform::SystemHandle> { 3, 4 }));

    // stray is inheritable and still open during the spawn, so only the launcher's closing of
    // higher descriptors keeps it out.
    auto child = launcher.launch ("/bin/sleep", { "sleep", "30" });
    ::close (stray);

    // Read the table once sleep is asleep: while it starts up it may briefly open files
    // of its own (locale data).
    const auto proc = "/proc/" + std::to_string (child.processId());
    // /proc/<pid>/syscall starts with the number of the call the process is blocked in.
    const auto asleep = [&]
    {
        std::ifstream in (proc + "/syscall");
        long number = -1;
        in >> number;
        return number == SYS_clock_nanosleep || number == SYS_nanosleep;
    };

    ASSERT_TRUE (kalvor::testsupport::waitForCondition (asleep));

    std::set<std::string> descriptors;
    // Each entry reads "number target", such as "0 /dev/null".
    for (const auto& entry : std::filesystem::directory_iterator (proc + "/fd"))
        descriptors.insert (entry.path().filename().string() + " " + std::filesystem::read_symlink (entry.path()).string());

    child.terminate();
    // Kill and wait happen before the check, so a failure leaves no sleeping child behind.
    EXPECT_TRUE (child.waitForEnd ((int) kalvor::testsupport::scaledTimeout().count()));
    // Exactly these five: the stray directory must be missing.
    EXPECT_EQ (descriptors, (std::set<std::string> { "0 /dev/null", "1 /dev/null", "2 /dev/null", "3 anon_inode:[eventfd]", "4 anon_inode:[eventfd]" }));
}

TEST (ProcessLauncher, ProgramThatCannotStartThrows)
{
    platform::ProcessLauncher launcher;

    try
    {
        launcher.launch ("/nonexistent/program", { "program" });
        ADD_FAILURE() << "no exception";
    }
    catch (const std::system_error& error)
    {
        // posix_spawn reports the missing program as its own error, which arrives as the
        // exception's code.
        EXPECT_EQ (error.code().value(), ENOENT);
    }
}

TEST (EntryLock, ExcludesAnotherHolderUntilReleased)
{
    TestFolder folder;
    platform::EntryLock first, second;

    EXPECT_TRUE (first.tryLock (folder.path()));
    EXPECT_FALSE (second.tryLock (folder.path()));

    first.release();
    EXPECT_TRUE (second.tryLock (folder.path()));
    // A path that does not exist cannot be locked.
    EXPECT_FALSE (first.tryLock (folder / "missing"));

    // A file locks the same way; a link is never followed and a FIFO never opened for long.
    writeFile (folder / "temporary", "half written");
    std::filesystem::create_symlink (folder / "temporary", folder / "link");
    ASSERT_EQ (::mkfifo ((folder / "fifo").c_str(), 0600), 0);

    EXPECT_TRUE (first.tryLock (folder / "temporary"));
    EXPECT_FALSE (second.tryLock (folder / "temporary"));
    EXPECT_FALSE (second.tryLock (folder / "link"));
    EXPECT_FALSE (second.tryLock (folder / "fifo"));
}

namespace
{
    // Empty on purpose: only the installed addresses are compared.
    void ourHandler (const platform::CrashEvent&) {}
    void laterHandler (int, siginfo_t*, void*) {}

    // Passing no new action only queries the current one.
    struct sigaction currentAction (int signal)
    {
        struct sigaction action
        {
        };
        ::sigaction (signal, nullptr, &action);
        return action;
    }
} // namespace

TEST (CrashHandlers, RestoringPutsBackThePreviousHandlersButKeepsOneInstalledLater)
{
    // SIGBUS as it was before, to compare after restoring.
    const auto before = currentAction (SIGBUS);
    ASSERT_EQ (platform::installCrashHandler (ourHandler), 0);

    // SIGSEGV's handler serves as the reference that every crash signal must share.
    const auto ours = currentAction (SIGSEGV).sa_sigaction;
    EXPECT_NE (ours, before.sa_sigaction);

    for (auto signal : platform::crashSignals)
    {
        const auto installed = currentAction (signal);
        EXPECT_EQ (installed.sa_sigaction, ours);
        EXPECT_NE (installed.sa_flags & SA_SIGINFO, 0);
        // SA_SIGINFO gives the three-argument handler; SA_ONSTACK runs it on the alternate stack,
        // as needed after a stack overflow.
        EXPECT_NE (installed.sa_flags & SA_ONSTACK, 0);
    }

    // Another component takes SIGSEGV after us: it keeps it when we leave.
    struct sigaction later
    {
    };
    later.sa_sigaction = laterHandler;
    later.sa_flags = SA_SIGINFO;
    ::sigaction (SIGSEGV, &later, nullptr);

    platform::restoreCrashHandler();
    // SIGSEGV no longer holds our handler, so restoring leaves the later one.
    EXPECT_EQ (currentAction (SIGSEGV).sa_sigaction, laterHandler);
    EXPECT_EQ (currentAction (SIGBUS).sa_handler, before.sa_handler);

    struct sigaction defaults
    {
    };
    // Resets SIGSEGV so that later tests in this process never reach laterHandler.
    defaults.sa_handler = SIG_DFL;
    ::sigaction (SIGSEGV, &defaults, nullptr);
}
