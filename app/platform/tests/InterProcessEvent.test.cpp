/*
 * Checks that an InterProcessEvent stays signalled once signalled, and that waitForAny returns -1
 * on a timeout and otherwise the index of the first ready handle in its list.
 */
#include "app/platform/InterProcessEvent.h"

#include <gtest/gtest.h>

using namespace kalvor::studio;

TEST (InterProcessEvent, StaysSignalledForEveryWaiterAndWaitsReportTheFirstReady)
{
    auto a = platform::InterProcessEvent::create();
    auto b = platform::InterProcessEvent::create();

    EXPECT_EQ (platform::waitForAny ({ a.handle(), b.handle() }, 0), -1);

    b.signal();
    EXPECT_EQ (platform::waitForAny ({ a.handle(), b.handle() }, 1000), 1);
    EXPECT_TRUE (b.isSignalled());
    // Checking the event a second time still finds it signalled, so checking does not reset it.
    EXPECT_TRUE (b.isSignalled());

    a.signal();
    // With both events signalled, the lower index, 0, is reported.
    EXPECT_EQ (platform::waitForAny ({ a.handle(), b.handle() }, 1000), 0);
}
