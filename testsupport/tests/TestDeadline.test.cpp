#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"

#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using namespace kalvor::testsupport;

// A test that hangs, run only by the test below in a process of its own: it waits for
// what never comes.
TEST (TestDeadlineStandIn, DISABLED_OutlastsItsLimit)
{
    std::promise<void> never;
    never.get_future().wait();
}

TEST (TestDeadline, EndsTheProgramWhenATestOutlastsItsLimitAndNamesTheTest)
{
    TestFolder folder { "test-deadline" };
    const auto output = folder / "output.txt";
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

    SpawnedProcess run ({ program, "--gtest_filter=TestDeadlineStandIn.DISABLED_OutlastsItsLimit", "--gtest_also_run_disabled_tests" },
                        { { "KALVOR_TEST_SECONDS", "1" } },
                        output);

    // Were the limit not kept, the stand-in would still be waiting when this wait ends.
    const auto status = run.waitForExit (std::chrono::seconds (90));
    ASSERT_TRUE (status.has_value()) << readFile (output);
    EXPECT_TRUE (exitedWith (status, 1)) << readFile (output);
    EXPECT_THAT (readFile (output), ::testing::HasSubstr ("[  TIMEOUT ] TestDeadlineStandIn.DISABLED_OutlastsItsLimit had not ended 1 s after it started"));
}
