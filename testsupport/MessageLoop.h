#pragma once

#include <chrono>
#include <functional>

namespace kalvor::testsupport
{
    /** Runs the JUCE message loop until the condition holds or the time-out passes.
        Returns the condition's last answer. Must be called on the message thread. */
    bool pumpMessagesUntil (const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout = std::chrono::seconds (10));

    /** Runs everything posted to the message loop so far, by posting a sentinel and waiting
        for it; false when it did not arrive before the time-out. */
    bool runPostedMessages (std::chrono::milliseconds timeout = std::chrono::seconds (10));

    /** Runs the JUCE message loop for a while, delivering whatever is posted. */
    void pumpMessagesFor (std::chrono::milliseconds duration);
} // namespace kalvor::testsupport
