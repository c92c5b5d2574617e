// Every way a program can end in a crash reaches the studio's crash handler on the thread
// that crashed, with a description of the crash that a dump writer can read, and the
// program still ends as it would have without the handler.

#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"

#ifdef _WIN32
    #include "app/platform/windows/RuntimeEndings.h"
#endif

#include <gtest/gtest.h>
#include <iostream>
#include <regex>

using namespace kalvor::testsupport;

namespace
{
    // One way to crash: the argument the fixture child takes, the code its crash handler must
    // report, and a check of the child's exit status.
    struct Ending
    {
        const char* name;
        std::uint32_t code;
        // Given the exit status, which is empty while the child has not ended, this returns
        // whether the run ended the way that crash ends a program.
        bool (*endsTheRun) (const std::optional<int>&);
    };

#ifdef _WIN32
    namespace windows = kalvor::studio::platform::windows;

    bool endedByInvalidParameter (const std::optional<int>& status)
    {
        // The int status is read as its 32-bit unsigned pattern, so that it compares with the
        // runtime's code bit for bit.
        return status.has_value() && static_cast<std::uint32_t> (*status) == windows::invalidRuntimeParameterCode;
    }

    // On Windows each code is the exception code the handler sees; abort, terminate and a pure
    // call share one fatal exit code.
    const Ending endings[] = {
        { "fault", 0xc0000005, endedByCrash },
        { "abort", windows::fatalApplicationExitCode, endedByAbort },
        { "terminate", windows::fatalApplicationExitCode, endedByAbort },
        { "pure-call", windows::fatalApplicationExitCode, endedByAbort },
        { "invalid-parameter", windows::invalidRuntimeParameterCode, endedByInvalidParameter },
    };
#else
    // abort(), std::terminate and a pure virtual call all end in SIGABRT.
    const Ending endings[] = {
        { "fault", 11, endedByCrash },
        { "abort", 6, endedByAbort },
        { "terminate", 6, endedByAbort },
        { "pure-call", 6, endedByAbort },
    };
#endif
} // namespace

TEST (CrashEndings, EachEndingReachesTheHandlerOnTheEndingThreadAndStillEndsTheProgram)
{
    TestFolder folder ("crash-endings");

    // Each ending runs in a child process of its own, because every one of them ends the process
    // it happens in.
    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.name);

#ifdef _WIN32
        // Some C runtimes make fclose fail with EINVAL instead of reporting the invalid parameter,
        // and on those this ending cannot be produced, so it is skipped.
        if (std::string (ending.name) == "invalid-parameter" && ! windows::runtimeReportsInvalidParameters())
        {
            std::cout << "This C runtime reports no invalid parameters (its functions fail with EINVAL): not checked\n";
            continue;
        }
#endif

        // A separate output file per ending keeps one child's lines from mixing with another's.
        const auto output = folder / (std::string (ending.name) + ".txt");
        SpawnedProcess fixture ({ KALVOR_CRASH_FIXTURE_CHILD, ending.name }, {}, output);
        // The file is read only after the child has exited, so every line it wrote is already
        // there.
        const auto status = fixture.waitForExit();
        const auto text = readFile (output);

        EXPECT_TRUE (ending.endsTheRun (status)) << (status ? std::to_string (*status) : "still running") << "\n"
                                                 << text;

        std::smatch found;
        // Group 1 is the crashing thread's id, group 2 the code in hex, group 3 the handler's
        // thread id and group 4 the record check; other lines may come between. For "THREAD
        // 42\nHANDLED 0xb 42 matches\n" the groups are 42, b, 42 and matches, and 0xb is 11, the
        // fault code in the table.
        ASSERT_TRUE (std::regex_search (text, found, std::regex ("THREAD (\\d+)\\n(?:.*\\n)*HANDLED 0x([0-9a-f]+) (\\d+) (\\w+)\\n"))) << text;
        EXPECT_EQ (std::stoul (found[2], nullptr, 16), ending.code) << text;
        EXPECT_EQ (found[3], found[1]) << "the handler ran on another thread than the one that crashed\n"
                                       << text;
        EXPECT_EQ (found[4], "matches") << text;
        // The search resumes where the match ends, so a second HANDLED line means the handler ran
        // twice for one crash.
        EXPECT_EQ (text.find ("HANDLED", static_cast<std::size_t> (found.position (0) + found.length (0))), std::string::npos) << "handled twice\n"
                                                                                                                               << text;
    }
}
