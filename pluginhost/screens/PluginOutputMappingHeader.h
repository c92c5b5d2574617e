#pragma once

#include "pluginhost/screens/PluginOutputMappingComponent.h"

namespace kalvor::pluginhost
{
    /** The output mapping table's header: the column titles over resizable columns, with
        the "RR ref." title in the error colour while the mapping needs a round-robin
        reference. */
    class PluginOutputMappingComponent::HeaderComponent : public capturetable::ResizableHeader,
                                                          public juce::TooltipClient
    {
    public:
        explicit HeaderComponent (capturetable::Columns& columnsToShow);

        /** The column titles in column order; the grip column has none. */
        static const juce::StringArray& getColumnTitles();

        /** Set while some row needs a round-robin reference; repaints when it changes. */
        void setRoundRobinAttention (bool shouldAskForAttention);
        bool hasRoundRobinAttention() const noexcept { return roundRobinAttention; }

        void paintColumnTitles (juce::Graphics& g) override;
        juce::String getTooltip() override;

    private:
        bool roundRobinAttention = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
    };
} // namespace kalvor::pluginhost
