#pragma once

#include "pluginhost/bulk/BulkCaptureNoteTable.h"

namespace kalvor::pluginhost
{
    /** The row of table actions: "Add instrument". */
    class BulkCaptureNoteTable::Actions : public juce::Component
    {
    public:
        explicit Actions (BulkCaptureNoteTable& owner);

        juce::TextButton addButton;

        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Actions)
    };
} // namespace kalvor::pluginhost
