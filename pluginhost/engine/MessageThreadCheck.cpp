/*
 * Throws std::logic_error for message-thread-only work called from another thread, and passes
 * whenever no JUCE message manager exists.
 */
#include "pluginhost/engine/MessageThreadCheck.h"

#include <juce_events/juce_events.h>

#include <stdexcept>
#include <string>

namespace kalvor::pluginhost
{
    void requireMessageThread (const char* subject, const char* operation)
    {
        // The manager is looked up without creating one, so the check itself never starts a
        // message manager.
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (messageManager != nullptr && ! messageManager->isThisTheMessageThread())
            throw std::logic_error (std::string (subject) + " " + operation + " must run on the JUCE message thread");
    }
} // namespace kalvor::pluginhost
