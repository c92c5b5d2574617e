#include "testsupport/MessageLoop.h"

#include <juce_events/juce_events.h>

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

    void pumpMessagesFor (std::chrono::milliseconds duration)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (duration.count()));
    }
} // namespace kalvor::testsupport
