#pragma once

#include "pluginhost/bulk/BulkCaptureNoteTable.h"

namespace kalvor::pluginhost
{
    /** The bulk table's scrolling area: the header follows its sideways scrolling, and a
        drag's target follows every move of the view. */
    class BulkCaptureNoteTable::NoteViewport : public juce::Viewport
    {
    public:
        explicit NoteViewport (BulkCaptureNoteTable& owner) : table (&owner) {}

        /** Set to null while the table goes, so that letting go of the rows reaches it no more. */
        BulkCaptureNoteTable* table;

        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override
        {
            if (table == nullptr)
                return;

            table->header->setTopLeftPosition (-newVisibleArea.getX(), 0);
            table->drag.viewMoved();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteViewport)
    };
} // namespace kalvor::pluginhost
