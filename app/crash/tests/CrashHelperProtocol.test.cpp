/*
 * Checks the helper's command line and its shared-block handshake inside this test process, with
 * no second process started. Handle tokens are parsed and formatted as bare hex digits.
 * runCrashHelperIfRequested is called directly with lines built by StudioSide, which maps a
 * SharedBlock, fills its header and passes duplicated descriptors for the block, four events and
 * this process. The tests then read the block's helperStatus and the events' states to see how the
 * helper answered. The last test checks the two text files the helper writes into a session
 * folder.
 */
#include "app/crash/CrashHelperProtocol.h"
#include "app/crash/Crash.h"

#include "app/platform/InterProcessEvent.h"
#include "app/platform/PlatformProcesses.h"
#include "app/platform/ProcessHandle.h"
#include "app/platform/SharedMemoryBlock.h"

#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace kalvor::studio;

TEST (CrashHelperProtocol, HandleArgumentsAreNonZeroHexadecimalOfAtMostSixteenDigits)
{
    const struct
    {
        const char* token;
        std::optional<std::uint64_t> value;
    } cases[] = {
        { "3", 3 },
        { "ff", 255 },
        { "FF", 255 },
        { "fffffffffffffffe", 0xfffffffffffffffeULL },
        { "0", std::nullopt },
        { "ffffffffffffffff", std::nullopt },
        { "00000000000000001", std::nullopt },
        { "12g", std::nullopt },
        { "-3", std::nullopt },
        { "", std::nullopt },
    };

    // Accepted tokens are 1 to 16 hex digits of either case. The 17-digit case shows that leading
    // zeros count toward the limit even when the value is 1. Both 0 and sixteen f digits are
    // rejected.
    for (const auto& c : cases)
        EXPECT_EQ (crash::parseHandleArgument (c.token), c.value) << c.token;

    // Formatting is lowercase with no leading zeros, so 8 stays one digit and 255 gives the same
    // ff that parsing accepts.
    EXPECT_EQ (crash::formatHandle (255), "ff");
    EXPECT_EQ (crash::formatHandle (8), "8");
}

TEST (CrashHelperProtocol, OnlyTheHelperSwitchMakesAHelperAndABadCommandLineDoesNothing)
{
    // The switch counts only as the first token: an empty line, another switch, or the switch
    // after a file name all return false.
    EXPECT_FALSE (crash::runCrashHelperIfRequested (""));
    EXPECT_FALSE (crash::runCrashHelperIfRequested ("--open kit.k-studio-kit"));
    EXPECT_FALSE (crash::runCrashHelperIfRequested ("kit --studio-crash-helper"));

    // Helper requests that cannot be served still end the run as a helper.
    EXPECT_TRUE (crash::runCrashHelperIfRequested ("--studio-crash-helper"));
    // Only exactly six nonzero handles are served, in the order helperCommandLine writes them;
    // five, seven, or a 0 among six are not.
    EXPECT_TRUE (crash::runCrashHelperIfRequested ("--studio-crash-helper 3 4 5 6 7"));
    EXPECT_TRUE (crash::runCrashHelperIfRequested ("--studio-crash-helper 3 4 5 6 7 8 9"));
    EXPECT_TRUE (crash::runCrashHelperIfRequested ("--studio-crash-helper 3 4 0 6 7 8"));
}

namespace
{
    /** A studio side of the protocol inside this test process: the block and the events,
        with copies of each descriptor handed to the helper code (which closes its own). */
    struct StudioSide
    {
        // The block is sized for one SharedBlock, and shared() casts its mapped memory, so map()
        // must run in the constructor before any field is written.
        platform::SharedMemoryBlock block = platform::SharedMemoryBlock::create (sizeof (crash::SharedBlock));
        platform::InterProcessEvent crash = platform::InterProcessEvent::create();
        platform::InterProcessEvent done = platform::InterProcessEvent::create();
        platform::InterProcessEvent ready = platform::InterProcessEvent::create();
        platform::InterProcessEvent exit = platform::InterProcessEvent::create();
        // The helper is handed this test process as the studio it serves.
        platform::ProcessHandle self = platform::ProcessHandle::forCurrentProcess();

        explicit StudioSide (const juce::File& folder)
        {
            block.map();
            auto& shared = this->shared();
            shared.tag = crash::blockTag;
            shared.version = crash::blockVersion;
            shared.processId = static_cast<std::uint32_t> (::getpid());
            shared.helperStatus = crash::statusPending;
            // The path is copied as UTF-16, capped at 1024 bytes by the last argument; tests look
            // for the helper's output files in this folder.
            folder.getFullPathName().copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (shared.sessionFolder), 1024);
        }

        crash::SharedBlock& shared() { return *static_cast<crash::SharedBlock*> (block.data()); }

        juce::String helperCommandLine() const
        {
            juce::String line = crash::helperSwitch;

            // Each descriptor is duplicated before formatting, so the helper closes the copies and
            // these members stay open for the checks after the call; the six tokens keep the fixed
            // order block, crash, done, ready, exit, process.
            for (int descriptor : { block.handle(), crash.handle(), done.handle(), ready.handle(), exit.handle(), self.handle() })
                line << " " << crash::formatHandle (static_cast<std::uint64_t> (::dup (descriptor)));

            return line;
        }
    };
} // namespace

TEST (CrashHelperProtocol, HelperRefusesABlockThatIsNotTheStudiosWithoutAnsweringReady)
{
    kalvor::testsupport::TestFolder folder;
    StudioSide studio (kalvor::studio::fileOf (folder.path()));
    // Any tag other than blockTag makes the helper refuse, so ready stays unsignalled and
    // helperStatus keeps the statusPending set by the constructor.
    studio.shared().tag = 0x12345678;

    EXPECT_TRUE (crash::runCrashHelperIfRequested (studio.helperCommandLine()));
    EXPECT_FALSE (studio.ready.isSignalled());
    EXPECT_EQ (studio.shared().helperStatus, crash::statusPending);
}

TEST (CrashHelperProtocol, HelperAnswersReadyWithItsStatusAndLeavesOnTheExitEvent)
{
    kalvor::testsupport::TestFolder folder;
    StudioSide studio (kalvor::studio::fileOf (folder.path()));
    // With exit already signalled, the helper returns right after answering ready. Since crash is
    // never signalled, done stays clear and no crash description is written.
    studio.exit.signal();

    EXPECT_TRUE (crash::runCrashHelperIfRequested (studio.helperCommandLine()));
    EXPECT_TRUE (studio.ready.isSignalled());
    EXPECT_EQ (studio.shared().helperStatus, static_cast<std::uint32_t> (platform::dumpingAvailability()));
    EXPECT_FALSE (studio.done.isSignalled());
    EXPECT_FALSE (std::filesystem::exists (folder / "windows-crash.txt"));
}

TEST (CrashHelperProtocol, DumpErrorsNameTheStepAndCodeWithCrLfLineEnds)
{
    kalvor::testsupport::TestFolder folder;
    const juce::File session (kalvor::studio::fileOf (folder.path()));

    // The step and code form one sentence ending in CRLF; the description writes signal 11 as 0xb,
    // then the process and thread ids, one per CRLF line.
    crash::writeDumpError (session, "Initialising the crash helper", 1460);
    crash::writeCrashDescription (session, 11, 4242, 4243);

    EXPECT_EQ (kalvor::testsupport::readFile (folder / "windows-dump-error.txt"),
               "Initialising the crash helper failed (Windows error 1460). A diagnostic report can still be created, but a crash dump may be unavailable.\r\n");
    EXPECT_EQ (kalvor::testsupport::readFile (folder / "windows-crash.txt"),
               "Unhandled Windows exception: 0xb\r\nProcess: 4242\r\nThread: 4243\r\n");
    // Exactly two files result, so neither writer leaves any other file in the session folder.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path()), std::filesystem::directory_iterator()), 2);
}
