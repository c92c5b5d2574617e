/*
 * Watches each test from a thread of its own. A test's start records its name and a deadline under
 * the lock and wakes the thread, and its end clears the deadline. The thread sleeps until the
 * deadline or a change. When a deadline passes, the thread prints the test's name, reports the end
 * through runnertoken and calls _Exit(1), which runs no destructors. stop sets the flag and joins
 * the thread; joinable lets both the program's end and the destructor call it.
 */
#include "testsupport/TestDeadline.h"
#include "testsupport/RunnerToken.h"

#include <cstdio>
#include <cstdlib>

namespace kalvor::testsupport
{
    // watcher is the last member, so the limit, the lock and the other state exist before the
    // thread can run watch.
    TestDeadline::TestDeadline (std::chrono::seconds limitForEachTest)
        : limit (limitForEachTest),
          watcher ([this]
                   { watch(); })
    {
    }

    TestDeadline::~TestDeadline() { stop(); }

    void TestDeadline::OnTestStart (const ::testing::TestInfo& test)
    {
        const std::scoped_lock hold (lock);
        runningTest = std::string (test.test_suite_name()) + "." + test.name();
        deadline = std::chrono::steady_clock::now() + limit;
        changed.notify_all();
    }

    void TestDeadline::OnTestEnd (const ::testing::TestInfo&)
    {
        const std::scoped_lock hold (lock);
        deadline.reset();
        changed.notify_all();
    }

    // Stopped before the program's end, not at the destruction of the framework's statics.
    void TestDeadline::OnTestProgramEnd (const ::testing::UnitTest&) { stop(); }

    void TestDeadline::stop()
    {
        {
            const std::scoped_lock hold (lock);
            stopping = true;
            changed.notify_all();
        }

        if (watcher.joinable())
            watcher.join();
    }

    void TestDeadline::watch()
    {
        std::unique_lock hold (lock);

        while (! stopping)
        {
            if (! deadline)
            {
                changed.wait (hold);
                continue;
            }

            if (std::chrono::steady_clock::now() < *deadline)
            {
                changed.wait_until (hold, *deadline);
                continue;
            }

            // The test's own thread may hold anything: the program ends from here, at once,
            // with the status a failed run has.
            std::printf ("[  TIMEOUT ] %s had not ended %lld s after it started; the program ends here\n",
                         runningTest.c_str(),
                         static_cast<long long> (limit.count()));
            std::fflush (stdout);
            runnertoken::sayEnded (1);
            std::_Exit (1);
        }
    }
} // namespace kalvor::testsupport
