#pragma once

#include "pluginhost/bulk/BulkCaptureNoteTable.h"
#include "pluginhost/screens/RowDragGrip.h"

namespace kalvor::pluginhost
{
    /** The handle at the left of a row or a group header of the bulk table: dragging it
        reorders the row or the whole group, or drops a row onto another to share its
        mapping. */
    class BulkCaptureNoteTable::DragGrip : public RowDragGrip
    {
    public:
        /** The grip of the row with this instrument index, or of the group whose first row
            it is. */
        DragGrip (BulkCaptureNoteTable& table, int index, bool isGroup);

        int getIndex() const noexcept { return index; }
        bool isGroupGrip() const noexcept { return isGroup; }

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        BulkCaptureNoteTable* table;
        int index;
        bool isGroup;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragGrip)
    };
} // namespace kalvor::pluginhost
