/*
 * Computes and rewrites the controller ranges through which several articulations of one
 * instrument share a mapping, each taking a slice of 0..100 %. A group's ranges come from its
 * saved values when savedRanges accepts them, else from an even split. Writers first copy every
 * group's member indices out of the document, then write through setControllerRange, which reports
 * whether it changed anything. Boundary moves clamp a snapshot of all shared groups' ranges, so
 * linked groups move together.
 */
#include "kit/ControllerRanges.h"

#include "kit/CaptureGrouping.h"
#include "kit/KitDocument.h"
#include "kit/KitDocumentDetail.h"

#include <algorithm>
#include <stdexcept>

namespace
{
    // First lower 0, each range valid and starting where the previous one ended, last upper 100.
    bool isComplete (const std::vector<kitdocument::CtrlRange>& ranges)
    {
        for (size_t k = 0; k < ranges.size(); ++k)
        {
            const auto& range = ranges[k];
            const auto expectedLower = k == 0 ? 0 : ranges[k - 1].upper;

            if (range.lower != expectedLower || range.lower < 0 || range.lower >= range.upper || range.upper > 100)
                return false;
        }

        // An empty list is not complete; the loop only caps each upper at 100, so the last one
        // must reach 100 here.
        return ! ranges.empty() && ranges.back().upper == 100;
    }
} // namespace

namespace kitdocument
{
    namespace detail
    {
        std::vector<CtrlRange> groupRanges (const rapidjson::Value& articulations, std::span<const unsigned> members)
        {
            std::vector<CtrlRange> ranges;
            // When savedRanges does not fill ranges from the saved data, the even split for the
            // member count takes its place.
            if (! savedRanges (articulations, members, ranges))
                ranges = evenControllerRanges (static_cast<unsigned> (members.size()));

            // The last range always reaches the top of the controller's travel.
            if (! ranges.empty())
                ranges.back().upper = 100;

            return ranges;
        }
    } // namespace detail

    namespace
    {
        struct MappingGroup
        {
            std::vector<unsigned> members;
        };

        // The groups are taken before anything is written: the key views point into the
        // document, and removing a member moves another one into its place.
        std::vector<MappingGroup> mappingGroupsOf (const rapidjson::Value& articulations)
        {
            std::vector<MappingGroup> groups;
            const auto addGroup = [&groups] (std::span<const unsigned> members)
            { groups.push_back ({ { members.begin(), members.end() } }); };

            detail::forEachMappingGroup (articulations, addGroup);
            return groups;
        }

        bool removeMemberIfPresent (rapidjson::Value& object, const char* name)
        {
            // RemoveMember moves the object's last member into the removed one's place.
            return object.RemoveMember (name);
        }
    } // namespace

    std::vector<CtrlRange> evenControllerRanges (unsigned count)
    {
        if (count > 100)
            throw std::runtime_error ("A controller mapping can contain at most 100 sounds with distinct percentage ranges.");

        std::vector<CtrlRange> ranges;
        ranges.reserve (count);
        // Adding half the count before dividing rounds each boundary to nearest, and each upper
        // uses the same formula as the next lower, so neighbouring ranges meet. Worked: count 3
        // gives half 1 and boundaries 0, 33, 67, 100; count 100 makes every range 1 wide; count 0
        // skips the loop.
        const unsigned half = count / 2;

        for (unsigned i = 0; i < count; ++i)
            ranges.push_back ({ static_cast<std::int32_t> ((half + 100 * i) / count),
                                static_cast<std::int32_t> ((half + 100 * (i + 1)) / count) });

        return ranges;
    }

    std::vector<CtrlRange> controllerRangesForGroup (const rapidjson::Value& articulations, const std::vector<unsigned>& members)
    {
        return detail::groupRanges (articulations, members);
    }

    CtrlRange effectiveControllerRange (const rapidjson::Value& instrument, int index)
    {
        const auto members = articulationsSharingMapping (instrument, index);
        // With fewer than two members nothing is shared, and the full travel applies.
        if (members.size() < 2)
            return { 0, 100 };

        const auto ranges = detail::groupRanges (*articulationsOf (instrument), members);
        const auto position = std::find (members.begin(), members.end(), static_cast<unsigned> (index)) - members.begin();
        return ranges[static_cast<size_t> (position)];
    }

    bool setControllerRange (rapidjson::Value& articulation, CtrlRange range, rapidjson::Document::AllocatorType& allocator)
    {
        if (! articulation.IsObject())
            return false;

        CtrlRange saved;
        if (readCtrlRange (articulation, saved) && saved == range)
            return false;

        rapidjson::Value value (rapidjson::kArrayType);
        value.PushBack (range.lower, allocator).PushBack (range.upper, allocator);

        if (const auto member = articulation.FindMember ("ctrlRange"); member != articulation.MemberEnd())
            member->value = value;
        else
            articulation.AddMember ("ctrlRange", value, allocator);

        return true;
    }

    bool normaliseControllerRanges (rapidjson::Value& instrument, rapidjson::Document::AllocatorType& allocator)
    {
        auto* articulations = articulationsOf (instrument);
        if (articulations == nullptr)
            return false;

        bool changed = false;

        for (const auto& group : mappingGroupsOf (*articulations))
        {
            for (const auto index : group.members)
            {
                auto& articulation = (*articulations)[index];
                // An articulation with a non-empty own mapping drops its "mappingGroup" member.
                // The call comes before || so it runs even when changed is already true.
                if (! detail::textMember (articulation, "mapping").empty())
                    changed = removeMemberIfPresent (articulation, "mappingGroup") || changed;
            }

            // A sound alone in its group needs neither a range nor a group key, so both are
            // removed.
            if (group.members.size() == 1)
            {
                auto& articulation = (*articulations)[group.members.front()];
                if (articulation.IsObject())
                {
                    changed = removeMemberIfPresent (articulation, "ctrlRange") || changed;
                    changed = removeMemberIfPresent (articulation, "mappingGroup") || changed;
                }
                continue;
            }

            const auto ranges = detail::groupRanges (*articulations, group.members);
            for (size_t k = 0; k < group.members.size(); ++k)
                changed = setControllerRange ((*articulations)[group.members[k]], ranges[k], allocator) || changed;
        }

        return changed;
    }

    bool linkCtrlRangesOf (const rapidjson::Value& instrument)
    {
        // Linking is the default: a non-object instrument, a missing member or a non-boolean value
        // all count as true.
        if (! instrument.IsObject())
            return true;

        const auto member = instrument.FindMember ("linkCtrlRanges");
        return member == instrument.MemberEnd() || ! member->value.IsBool() || member->value.GetBool();
    }

    bool moveControllerBoundary (rapidjson::Value& instrument, int index, bool lowerEdge, int value, rapidjson::Document::AllocatorType& allocator)
    {
        const auto own = articulationsSharingMapping (instrument, index);
        if (own.size() < 2)
            return false;

        auto& articulations = *articulationsOf (instrument);

        std::vector<std::vector<unsigned>> groupMembers;
        std::vector<std::vector<CtrlRange>> groupRanges;
        size_t editedGroup = 0;

        // Only shared groups are kept, in two parallel vectors with one index per group, the
        // layout clampControllerBoundary takes.
        for (auto& group : mappingGroupsOf (articulations))
        {
            if (group.members.size() < 2)
                continue;

            // The edited group is found by its first member index; editedGroup starts at 0 and is
            // set here when a group's first member matches the articulation's own group.
            if (group.members.front() == own.front())
                editedGroup = groupMembers.size();

            // The ranges are computed before the members are moved out, since groupRanges reads
            // group.members.
            groupRanges.push_back (detail::groupRanges (articulations, group.members));
            groupMembers.push_back (std::move (group.members));
        }

        const auto position = static_cast<size_t> (std::find (own.begin(), own.end(), static_cast<unsigned> (index)) - own.begin());
        // Boundary k lies between ranges k-1 and k. Worked: the second member's lower edge is
        // boundary 1 and its upper edge boundary 2; the first member's lower edge and the last
        // member's upper edge are outer edges, which clampControllerBoundary rejects.
        const auto boundary = position + (lowerEdge ? 0 : 1);
        // A snapshot to compare against after the clamp, so only groups whose ranges moved are
        // written.
        const auto before = groupRanges;

        if (! clampControllerBoundary (groupRanges, editedGroup, boundary, value, linkCtrlRangesOf (instrument)))
            return false;

        for (size_t g = 0; g < groupRanges.size(); ++g)
        {
            if (groupRanges[g] == before[g])
                continue;

            for (size_t k = 0; k < groupMembers[g].size(); ++k)
                setControllerRange (articulations[groupMembers[g][k]], groupRanges[g][k], allocator);
        }

        return true;
    }

    std::vector<CtrlRange> controllerRangesForCapturedValues (const std::vector<std::optional<int>>& values)
    {
        // Starts true, so an empty list takes the value path and yields no ranges.
        bool everyValuePresent = true;

        for (const auto& value : values)
        {
            if (value.has_value() && (*value < 0 || *value > 127))
                throw std::runtime_error ("Captured controller values must be between 0 and 127.");

            everyValuePresent = everyValuePresent && value.has_value();
        }

        if (everyValuePresent)
        {
            std::vector<int> present;
            present.reserve (values.size());
            for (const auto& value : values)
                present.push_back (*value);

            return kalvor::pluginhost::capturegrouping::controllerRangesFromValues (std::move (present));
        }

        // Worked: 50 sounds split evenly give boundaries (25 + 100 * i) / 50 = 2 * i, every range
        // exactly 2 wide; 51 sounds would make some ranges 1 wide.
        if (values.size() > 50)
            throw std::runtime_error ("A shared mapping can contain at most 50 sounds with CTRL ranges at least 2% wide.");

        return evenControllerRanges (static_cast<unsigned> (values.size()));
    }
} // namespace kitdocument

bool clampControllerBoundary (std::vector<std::vector<kitdocument::CtrlRange>>& groups,
                              std::size_t groupIndex,
                              std::size_t boundary,
                              int value,
                              bool linked)
{
    // Boundary 0 and boundary size are the outer edges, so only interior boundaries of a group
    // with at least two ranges can move.
    if (groupIndex >= groups.size() || groups[groupIndex].size() < 2 || boundary == 0 || boundary >= groups[groupIndex].size())
        return false;

    int lowest = 0;
    int highest = 100;
    std::vector<size_t> affected;

    for (size_t i = 0; i < groups.size(); ++i)
    {
        if (i != groupIndex && ! linked)
            continue;

        const auto& ranges = groups[i];
        // A group too short to have this boundary is left out of both the move and the limits.
        if (ranges.size() <= boundary)
            continue;

        // One incomplete group among those involved cancels the whole move before anything is
        // changed.
        if (! isComplete (ranges))
            return false;

        affected.push_back (i);
        // Each involved group narrows the window: the boundary must stay at least 1 above the
        // lower of the range to its left and 1 below the upper of the range to its right. Worked:
        // ranges [0,33], [33,67], [67,100] at boundary 1 allow 1..66, so a request of 80 lands on
        // 66.
        lowest = std::max (lowest, ranges[boundary - 1].lower + 1);
        highest = std::min (highest, ranges[boundary].upper - 1);
    }

    // Linked groups whose windows do not overlap make the move impossible.
    if (highest < lowest)
        return false;

    const int target = std::clamp (value, lowest, highest);
    bool changed = false;

    for (const auto i : affected)
    {
        changed = changed || groups[i][boundary - 1].upper != target;
        groups[i][boundary - 1].upper = target;
        groups[i][boundary].lower = target;
    }

    return changed;
}
