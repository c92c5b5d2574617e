#pragma once

// Controller ranges of shared mapping groups: the sounds of one mapping tile the
// controller's travel 0..100 % in articulation order, and the module picks the sound by
// the controller's value.

#include "kit/CtrlRange.h"

#include <cstddef>
#include <optional>
#include <rapidjson/document.h>
#include <vector>

namespace kitdocument
{
    /** The even split of 0..100 into n ranges (n = 0 gives none). Throws "A controller
    mapping can contain at most 100 sounds with distinct percentage ranges." above 100. */
    std::vector<CtrlRange> evenControllerRanges (unsigned count);

    /** The ranges of one group (member indices in articulation order): its saved ranges
    when they are valid and consecutive from 0, else the even split; the last upper is
    always read as 100. */
    std::vector<CtrlRange> controllerRangesForGroup (const rapidjson::Value& articulations, const std::vector<unsigned>& members);

    /** The articulation's entry in its group's ranges; [0, 100] when it shares its mapping
    with nobody or the index is outside the instrument. */
    CtrlRange effectiveControllerRange (const rapidjson::Value& instrument, int index);

    /** Writes "ctrlRange" as given (replacing whatever the member held, or appending it);
    false without writing when the saved range already is exactly this one. */
    bool setControllerRange (rapidjson::Value& articulation, CtrlRange range, rapidjson::Document::AllocatorType& allocator);

    /** Gives every shared group of the instrument explicit consecutive ranges and strips
    "ctrlRange" and "mappingGroup" where they no longer apply. True when it changed
    anything. Throws the 100-sounds message for a larger group, possibly after writing
    earlier groups: callers work on a copy. */
    bool normaliseControllerRanges (rapidjson::Value& instrument, rapidjson::Document::AllocatorType& allocator);

    /** False only when the instrument's "linkCtrlRanges" is the boolean false. */
    bool linkCtrlRangesOf (const rapidjson::Value& instrument);

    /** Moves the lower (or upper) edge of an articulation's range to the requested percent,
    clamped so that neighbouring ranges keep at least 1 %; with linked ranges the same
    boundary moves in every group of the instrument. Writes only groups that changed;
    false when the move is impossible or changes nothing. */
    bool moveControllerBoundary (rapidjson::Value& instrument, int index, bool lowerEdge, int value, rapidjson::Document::AllocatorType& allocator);

    /** Ranges for the sounds of one shared mapping captured at these controller values (in
    the caller's order): from the values when every sound has one, else an even split
    of at most 50 sounds. Throws the user-facing sentence of the problem. */
    std::vector<CtrlRange> controllerRangesForCapturedValues (const std::vector<std::optional<int>>& values);
} // namespace kitdocument

/** Moves boundary `boundary` of group `groupIndex` to `value`, clamped to keep both
    neighbouring ranges at least 1 % wide; with `linked`, the same boundary moves to the
    same value in every group that has it, within all their limits. The outer edges never
    move. True when some boundary changed; false (nothing changed) when the move is
    impossible or lands where every boundary already is. */
bool clampControllerBoundary (std::vector<std::vector<kitdocument::CtrlRange>>& groups,
                              std::size_t groupIndex,
                              std::size_t boundary,
                              int value,
                              bool linked);
