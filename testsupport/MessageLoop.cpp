#include "testsupport/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <utility>

namespace
{
    using QuitFlag = juce::Atomic<int> juce::MessageManager::*;

    // The framework keeps its quit flags private and never clears them. An explicit
    // instantiation may name private members: this one hands their addresses out.
    template <QuitFlag posted, QuitFlag received>
    struct QuitFlagsOfTheFramework
    {
        friend std::pair<QuitFlag, QuitFlag> quitFlags() { return { posted, received }; }
    };

    std::pair<QuitFlag, QuitFlag> quitFlags();
    template struct QuitFlagsOfTheFramework<&juce::MessageManager::quitMessagePosted, &juce::MessageManager::quitMessageReceived>;
} // namespace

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

    void settleMessageLoop()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* manager = juce::MessageManager::getInstance();
        if (! manager->hasStopMessageBeenSent())
            deliverPostedMessages();

        if (! manager->hasStopMessageBeenSent())
            return;

        // The quit message was posted after everything before it; once it has arrived,
        // the loop refuses to run.
        const auto deadline = deadlineAfter();
        while (manager->runDispatchLoopUntil (5) && std::chrono::steady_clock::now() < deadline)
        {
        }

        const auto [posted, received] = quitFlags();
        (manager->*received) = 0;
        (manager->*posted) = 0;
    }
} // namespace kalvor::testsupport
