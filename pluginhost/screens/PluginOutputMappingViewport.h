#pragma once

#include "pluginhost/screens/PluginOutputMappingComponent.h"

#include <functional>

namespace kalvor::pluginhost
{
    /** The output mapping table's scrolling area, which reports every move or resize of
        the view so that the header and a drag's insertion marker can follow. */
    class PluginOutputMappingComponent::MappingViewport : public juce::Viewport
    {
    public:
        MappingViewport() = default;

        /** Called whenever the view moves or resizes. */
        std::function<void()> onVisibleAreaChanged;

        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged != nullptr)
                onVisibleAreaChanged();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingViewport)
    };
} // namespace kalvor::pluginhost
