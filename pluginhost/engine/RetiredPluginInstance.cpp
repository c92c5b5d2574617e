#include "pluginhost/engine/RetiredPluginInstance.h"

namespace kalvor::pluginhost
{
    namespace
    {
        /** Deleted with the framework's other objects at shutdown, outside any pass of
            the event loop. */
        struct RetiredInstanceKeeper final : public juce::DeletedAtShutdown
        {
            ~RetiredInstanceKeeper() override { clearSingletonInstance(); }

            std::unique_ptr<juce::AudioPluginInstance> instance;

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredInstanceKeeper)
        };

        JUCE_IMPLEMENT_SINGLETON (RetiredInstanceKeeper)
    } // namespace

    void retirePluginInstance (std::unique_ptr<juce::AudioPluginInstance> instance)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (instance == nullptr)
            return;

        // The newer instance is kept before the older one goes, so the run loop they
        // share outlives this call.
        auto& kept = RetiredInstanceKeeper::getInstance()->instance;
        std::swap (kept, instance);
    }
} // namespace kalvor::pluginhost
