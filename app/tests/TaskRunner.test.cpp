/*
 * Tests a runner that starts each job on its own thread with a CancellationToken and returns the
 * shared flag that token reads. The runner keeps its jobs, reporting how many it holds through
 * size() and how many still run through runningCount(). Finished jobs are dropped only when the
 * next job starts. cancelAll() and the destructor both set every flag and then wait for every job
 * to end, and an exception escaping a job is written to the log instead of ending the process.
 */
#include "app/TaskRunner.h"

#include "app/LogHistory.h"
#include "testsupport/TestTimeouts.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using kalvor::studio::CancellationToken;

TEST (TaskRunner, TheReturnedFlagIsTheOneTheJobSees)
{
    TaskRunner runner;
    std::promise<void> seen;

    // The job polls its token every millisecond and ends only once the flag is set.
    auto flag = runner.run ([&] (CancellationToken token)
                            {
                                while (! token.isCancelled())
                                    std::this_thread::sleep_for (1ms);
                                seen.set_value(); });

    // The flag is set directly and not through the runner, so the job ending proves the token
    // reads this same flag.
    flag->store (true);
    EXPECT_EQ (seen.get_future().wait_for (kalvor::testsupport::scaledTimeout()), std::future_status::ready);
}

TEST (TaskRunner, FinishedJobsAreForgottenWhenTheNextOneStarts)
{
    TaskRunner runner;
    std::promise<void> release, firstMayEnd;
    auto released = release.get_future().share();
    auto firstReleased = firstMayEnd.get_future().share();

    // The first job ends only once the second has started, so that starting the second
    // cannot already forget it.
    runner.run ([firstReleased] (CancellationToken)
                { firstReleased.wait(); });
    runner.run ([released] (CancellationToken)
                { released.wait(); });
    // The first job is let go only after the second run() call has returned.
    firstMayEnd.set_value();

    const auto deadline = kalvor::testsupport::deadlineAfter();
    // The count reaches 1 once the first job has ended, while the second stays blocked on its
    // future.
    while (runner.runningCount() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    ASSERT_EQ (runner.size(), 2u);
    // Two jobs are kept and one of them has finished: it is pruned and the new job is added, so 2
    // − 1 + 1 = 2.
    runner.run ([] (CancellationToken) {});
    EXPECT_EQ (runner.size(), 2u) << "the finished first job was pruned; the second and the new one remain";

    // The second job ignores its token, so without this the runner's destructor would wait for it
    // forever.
    release.set_value();
}

TEST (TaskRunner, CancelAllSetsEveryFlagThenWaitsForJobsThatIgnoreIt)
{
    TaskRunner runner;
    std::atomic<bool> slowJobFinished { false };
    std::atomic<int> cancelledJobs { 0 };

    // This job ignores its flag and finishes only after every other job has seen its
    // own: it is still running when cancelAll() sets the flags.
    runner.run ([&] (CancellationToken)
                {
                    // Spinning until all three cancelled jobs have counted keeps this job running
                    // past the moment cancelAll() sets the flags.
                    while (cancelledJobs < 3)
                        std::this_thread::yield();
                    slowJobFinished = true; });

    for (int i = 0; i < 3; ++i)
        runner.run ([&] (CancellationToken token)
                    {
                        while (! token.isCancelled())
                            std::this_thread::sleep_for (1ms);
                        ++cancelledJobs; });

    // The call returns only after all four jobs have ended, so the checks below read final values
    // without waiting.
    runner.cancelAll();

    EXPECT_TRUE (slowJobFinished);
    EXPECT_EQ (cancelledJobs, 3);
    EXPECT_EQ (runner.size(), 0u);
}

TEST (TaskRunner, AFlagStaysValidAfterTheRunnerForgetsItsJob)
{
    std::shared_ptr<std::atomic<bool>> flag;
    {
        TaskRunner runner;
        flag = runner.run ([] (CancellationToken) {});
    }

    // The job ended at once, yet its flag was still set by the runner's destruction, and the
    // shared pointer keeps it readable afterwards.
    EXPECT_TRUE (flag->load()) << "destroying the runner cancels every job";
}

TEST (TaskRunner, AnEscapingExceptionIsLoggedAndDoesNotEndTheProcess)
{
    {
        TaskRunner runner;
        runner.run ([] (CancellationToken)
                    { throw std::runtime_error ("disk on fire"); });
    }

    // The destructor waits for the throwing job, so its log entry exists by now and is the last
    // one.
    EXPECT_EQ (LogHistory::getInstance().snapshot().back(), "[error]: background job failed: disk on fire");
}

TEST (TaskRunner, DestroyingAnEmptyRunnerReturnsAtOnce)
{
    TaskRunner runner;
    // With no jobs there is nothing to set or wait for.
    runner.cancelAll();
    EXPECT_EQ (runner.size(), 0u);
}
