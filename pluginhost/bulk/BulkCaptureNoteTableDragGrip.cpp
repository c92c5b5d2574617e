/*
 * Grip of one row or group header, passing its press, drag and release on to the owning table. On
 * the press it also passes its instrument index and whether it is a group grip.
 */
#include "pluginhost/bulk/BulkCaptureNoteTableDragGrip.h"

#include "pluginhost/bulk/BulkNoteTableTexts.h"

namespace kalvor::pluginhost
{
    using namespace bulknotetabletexts;

    BulkCaptureNoteTable::DragGrip::DragGrip (BulkCaptureNoteTable& owner, int instrumentIndex, bool groupGrip)
        : table (&owner),
          index (instrumentIndex),
          isGroup (groupGrip)
    {
        // The ID uses the row form. A group header overrides it with its own form after
        // construction.
        setComponentID ("bulk-instrument-drag-" + juce::String (index));
        setTitle (isGroup ? groupGripTitle : rowGripTitle);
        setTooltip (isGroup ? groupGripTooltip : rowGripTooltip);
    }

    void BulkCaptureNoteTable::DragGrip::mouseDown (const juce::MouseEvent& event)
    {
        table->beginRowDrag (index, event, isGroup);
    }

    void BulkCaptureNoteTable::DragGrip::mouseDrag (const juce::MouseEvent& event)
    {
        table->dragRow (event);
    }

    void BulkCaptureNoteTable::DragGrip::mouseUp (const juce::MouseEvent& event)
    {
        table->finishRowDrag (event);
    }
} // namespace kalvor::pluginhost
