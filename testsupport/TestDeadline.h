#pragma once

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kalvor::testsupport
{
    /** Ends the program when one of its tests runs past a time limit, saying which test it
        was. Where several tests run in one process (the Windows run starts one process for
        each suite), a test that hangs then fails as itself, in the time it would have been
        given alone, and not as the end of the suite's whole time. */
    class TestDeadline : public ::testing::EmptyTestEventListener
    {
    public:
        explicit TestDeadline (std::chrono::seconds limitForEachTest);
        ~TestDeadline() override;

        void OnTestStart (const ::testing::TestInfo& test) override;
        void OnTestEnd (const ::testing::TestInfo& test) override;
        void OnTestProgramEnd (const ::testing::UnitTest& unitTest) override;

    private:
        void watch();
        void stop();

        const std::chrono::seconds limit;
        std::mutex lock;
        std::condition_variable changed;
        std::string runningTest;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        bool stopping = false;
        std::thread watcher;
    };
} // namespace kalvor::testsupport
