#pragma once

// Which rows of the bulk table end up in one shared mapping of the kit, and the table
// edits that keep those groups whole. The kit's half of the family (controller ranges
// from captured values, the standard articulation names) comes with this header.

#include "kit/CaptureGrouping.h"
#include "pluginhost/bulk/BulkCaptureInstrument.h"

#include <vector>

namespace kalvor::pluginhost::capturegrouping
{
    /** Rows the table shows together. */
    struct Group
    {
        /** The group key its rows share; empty for a row that stands alone. */
        juce::String key;

        /** Row indices, in table order. */
        std::vector<int> rows;
    };

    /** Which rows the table shows together: "group:" and the explicit mapping group when
        the row has one; else, for a mapped row, the length of its trimmed lower-case name,
        ":", that name, ":mapped:" and the trimmed articulation; else empty (alone). The
        length prefix keeps a name containing ":mapped:" from colliding with another key. */
    juce::String groupKey (const BulkCaptureInstrument& row);

    /** Which captured sounds share one mapping in the kit: for a mapped row, built as the
        group key but from the destination pad name; else "group:" and the explicit group;
        else empty. Articulation goes first here, the explicit group first in groupKey. */
    juce::String mappingKey (const BulkCaptureInstrument& row);

    /** The groups of the rows, ordered by their first row; every row is in exactly one,
        and rows with an empty key are never joined. */
    std::vector<Group> buildGroups (const std::vector<BulkCaptureInstrument>& rows);

    /** Reorders the rows group by group so that every group is contiguous. A row left
        alone without an explicit group loses any left-over mapping group name. */
    void orderRowsByGroup (std::vector<BulkCaptureInstrument>& rows);

    /** Holds the row's group together by an explicit id (the row's own, or a new one)
        carrying the row's destination pad name, and returns the id; empty when the index
        names no row. */
    juce::String ensureMappingGroup (std::vector<BulkCaptureInstrument>& rows, int row);

    /** Renames the pad of the row's shared mapping; false when the index names no row or
        the name is already the row's destination pad name. */
    bool setGroupPadName (std::vector<BulkCaptureInstrument>& rows, int row, const juce::String& padName);

    /** Gives the row's whole group the articulation, holding a shared group together by
        an id first so the change cannot split it; false when the index names no row or
        the articulation is unchanged. */
    bool setMappingArticulation (std::vector<BulkCaptureInstrument>& rows, int row, const juce::String& articulation);

    /** Row `moving` joins the shared mapping of row `target`, taking its group id, pad name
        and articulation, and gets a free controller value within it. False for bad or
        equal indices, or rows already together. */
    bool moveRowIntoMapping (std::vector<BulkCaptureInstrument>& rows, int moving, int target);

    /** Takes the row out of its shared mapping (clearing articulation and group); false
        for a row that already stands alone. */
    bool detachRow (std::vector<BulkCaptureInstrument>& rows, int row);

    /** Gives the rows of one shared mapping (indices in the mapping's order, a newly joined
        row last) distinct controller values: a repeated or out-of-range value moves to the
        free value farthest from the taken ones, and when the values then sit too close for
        2 % controller ranges, up to 50 values are re-spaced evenly. Rows without a value
        are left alone. */
    void assignControllerValues (std::vector<BulkCaptureInstrument>& rows, const std::vector<int>& indices);
} // namespace kalvor::pluginhost::capturegrouping
