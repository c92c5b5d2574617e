#include "testsupport/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace kalvor::testsupport
{
    bool pumpMessagesUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    bool runPostedMessages (std::chrono::milliseconds timeout)
    {
        // Shared, so that a sentinel arriving after a time-out finds its flag alive.
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived]
                                         { *arrived = true; });
        return pumpMessagesUntil ([arrived]
                                  { return *arrived; },
                                  timeout);
    }

    void pumpMessagesFor (std::chrono::milliseconds duration)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (duration.count()));
    }
} // namespace kalvor::testsupport
