#pragma once

#include "testsupport/TestTimeouts.h"

#include <chrono>
#include <functional>

namespace kalvor::testsupport
{
    /** Runs the JUCE message loop until the condition holds or the deadline (scaled by
        timeoutFactor()) passes. Returns the condition's last answer. Must be called on the
        message thread. */
    bool pumpMessagesUntil (const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout = defaultTimeout);

    /** Posts a sentinel and runs the message loop until it arrives. Messages are delivered
        in the order they were posted, so everything posted before the call (asynchronous
        updates, posted calls, command messages) has been delivered when it returns true;
        false only when the sentinel did not arrive in time. */
    bool deliverPostedMessages();

    /** Delivers what is still posted and, when something asked to quit
        (JUCEApplication::quit(), which a closing main window posts), lets the message loop
        run again as in a new process: once a quit is under way the framework posts nothing
        more and runs no loop, for the rest of the process. The test program calls it after
        each test, so that what a test left posted reaches neither the next test nor its
        message loop. */
    void settleMessageLoop();
} // namespace kalvor::testsupport
