#include "testsupport/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace kalvor::testsupport
{
    bool pumpMessagesUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        const auto deadline = deadlineAfter (timeout);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    bool deliverPostedMessages()
    {
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived]
                                         { *arrived = true; });

        return pumpMessagesUntil ([arrived]
                                  { return *arrived; });
    }
} // namespace kalvor::testsupport
