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
} // namespace kalvor::testsupport
