// Shared mapping groups of the articulation panel: forming them from the entries, and the
// working copy of their controller ranges while limits move.

#include "kiteditor/ArticulationPanel.h"

#include "kit/ControllerRanges.h"
#include "kiteditor/detail/ArticulationGroup.h"
#include "kiteditor/detail/ArticulationRow.h"
#include "kiteditor/detail/ArticulationToolbar.h"
#include "ui/style/StudioColours.h"

// Stores an explicit range for one entry and marks it as set, then lets refreshControllerRanges
// reconcile it with the entry's group. Calls made while no instrument is shown, and indices
// outside the entries, are ignored. Lower and upper are not checked against each other here. An
// entry outside every group keeps exactly what is given, because the refresh only touches group
// members.
void ArticulationPanel::setArticulationRange (int articulation, int lower, int upper)
{
    if (! instrumentShown || articulation < 0 || articulation >= static_cast<int> (entries.size()))
        return;

    auto& entry = entries[static_cast<size_t> (articulation)];
    entry.ctrlLower = lower;
    entry.ctrlUpper = upper;
    entry.hasCtrlRange = true;
    refreshControllerRanges();
}

// Rewrites every group member's entry, row, range strip and upper-limit label from the stored
// ranges, so the working copy and the display agree after any change. Members without a stored
// range take their slot of an even split. Each member leaves with hasCtrlRange set, so later
// refreshes keep whatever is stored. Entries that belong to no group are not visited.
void ArticulationPanel::refreshControllerRanges()
{
    for (auto& group : groups)
    {
        const auto& members = group->getArticulations();
        const auto count = members.size();

        // A larger group cannot come from a valid kit; it shows full ranges rather than fail.
        const auto even = count <= 100 ? kitdocument::evenControllerRanges (static_cast<unsigned> (count))
                                       : std::vector<kitdocument::CtrlRange> (count, kitdocument::CtrlRange { 0, 100 });

        for (size_t i = 0; i < count; ++i)
        {
            auto& entry = entries[static_cast<size_t> (members[i])];
            auto& row = *rows[static_cast<size_t> (members[i])];
            // first and last are positions within the group, not entry indices; the row and the
            // strip use them to treat the group's outer edges differently.
            const auto first = i == 0;
            const auto last = i + 1 == count;

            auto range = entry.hasCtrlRange ? kitdocument::CtrlRange { entry.ctrlLower, entry.ctrlUpper } : even[i];
            // The last member's upper bound is pinned to 100 even when a stored range says
            // otherwise. The correction is written back into the entry just below, so it also
            // holds for the next clamp.
            if (last)
                range.upper = 100;

            // Writing the computed range back turns an even-split default into a stored range.
            // From then on, the group no longer follows evenControllerRanges for this member.
            entry.ctrlLower = range.lower;
            entry.ctrlUpper = range.upper;
            entry.hasCtrlRange = true;

            row.setRange (range.lower, range.upper, first);
            row.getRangeStrip().setRange (range.lower, range.upper, first, last);

            auto& label = row.getUpperLimitLabel();

            // The pinned upper limit cannot be edited. hideEditor(true) closes any editor already
            // open on it and discards what was typed, so the edit never reaches the model.
            if (last)
            {
                label.hideEditor (true);
                label.setEditable (false, false, false);
                label.setColour (juce::Label::textColourId, StudioColours::textDim);
                label.setTooltip ("The last sound always ends at 100%");
            }
            else
            {
                // Every other member's upper limit is editable again, which matters when a member
                // that used to be last is no longer last.
                label.setEditable (true, true, false);
                label.setColour (juce::Label::textColourId, StudioColours::textSecondary);
                label.setTooltip ("Upper controller limit");
            }

            // dontSendNotification keeps this programmatic update from firing the label's own
            // change handling while the refresh runs.
            label.setText (juce::String (range.upper) + "%", juce::dontSendNotification);
            row.repaint();
        }

        group->repaint();
    }
}

void ArticulationPanel::setLinkCtrlRanges (bool linked)
{
    // Only mirrors the state onto the toggle, without notification, so setting it from outside
    // does not loop back through the button's handler.
    toolbar->linkButton.setToggleState (linked, juce::dontSendNotification);
}

//==============================================================================
void ArticulationPanel::rebuildGroups (const juce::StringArray& expandedGroups)
{
    // Groups are rebuilt from scratch. Every row is first marked ungrouped, so rows that no longer
    // share a mapping key leave their old group.
    groups.clear();

    for (auto& row : rows)
        row->setInGroup (false);

    // With no entries there is nothing to group. The link button hides, and the refresh runs over
    // an empty group list.
    if (entries.empty())
    {
        toolbar->linkButton.setVisible (false);
        refreshControllerRanges();
        return;
    }

    // grouped marks entries already claimed, so that each group is formed only once, starting from
    // its lowest index.
    std::vector<bool> grouped (entries.size(), false);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Entries with an empty key never group. For example, keys A, B, A, A give one group {0,
        // 2, 3}: entry 1 stays alone, and entries 2 and 3 are skipped when the outer loop reaches
        // them.
        const auto key = entryMappingKey (entries[i]);
        if (key.isEmpty() || grouped[i])
            continue;

        std::vector<int> members { static_cast<int> (i) };

        for (auto j = i + 1; j < entries.size(); ++j)
            if (entryMappingKey (entries[j]) == key)
                members.push_back (static_cast<int> (j));

        // A key held by only one entry forms no group, so that row stays a plain row.
        if (members.size() < 2)
            continue;

        auto group = std::make_unique<Group> (*this, members, mappingChoices);
        // A group starts collapsed unless its key is listed in expandedGroups, so the caller
        // decides which groups stay open across a rebuild.
        group->setCollapsed (! expandedGroups.contains (key));

        for (const auto member : members)
        {
            grouped[static_cast<size_t> (member)] = true;
            rows[static_cast<size_t> (member)]->setInGroup (true);
        }

        // Behind the rows, which paint over it.
        content.addAndMakeVisible (*group);
        group->toBack();
        groups.push_back (std::move (group));
    }

    // The link toggle is only offered while at least one group exists.
    toolbar->linkButton.setVisible (! groups.empty());
    refreshControllerRanges();
}

// Linear search that returns the first group containing the articulation, or null for an ungrouped
// one.
ArticulationPanel::Group* ArticulationPanel::groupOf (int articulation) const
{
    for (const auto& group : groups)
        if (group->contains (articulation))
            return group.get();

    return nullptr;
}

juce::Component* ArticulationPanel::rowComponent (int articulation) const
{
    // Returns null for an index outside the rows, instead of indexing past the vector.
    if (articulation < 0 || articulation >= static_cast<int> (rows.size()))
        return nullptr;

    return rows[static_cast<size_t> (articulation)].get();
}

// Handles one move of a member's lower or upper limit. The call is dropped when it carries an old
// generation, when no instrument is shown, when the index is out of range or when the articulation
// is ungrouped. Otherwise the ranges of all groups go to clampControllerBoundary, are written back
// only if it accepts them, and the display is refreshed either way.
void ArticulationPanel::controllerLimitMoved (std::uint64_t callerGeneration, int articulation, bool lowerLimit, int value, bool commit)
{
    if (! instrumentShown || callerGeneration != generation || articulation < 0 || articulation >= static_cast<int> (entries.size()))
        return;

    auto* group = groupOf (articulation);
    if (group == nullptr)
        return;

    const auto& members = group->getArticulations();
    const auto position = static_cast<size_t> (std::find (members.begin(), members.end(), articulation) - members.begin());
    // A limit is the boundary between two adjacent members: member p's lower limit is boundary p
    // and its upper limit is boundary p + 1. For example, in a three-member group, member 1's
    // upper limit is boundary 2, the same boundary as member 2's lower limit.
    const auto boundary = lowerLimit ? position : position + 1;

    // A group always starts at 0 % and ends at 100 %.
    if (boundary == 0 || boundary == members.size())
        return;

    std::vector<std::vector<kitdocument::CtrlRange>> ranges;
    size_t groupIndex = 0;
    // If any member of any group lacks a stored range, the clamp is skipped and nothing is
    // written.
    auto complete = true;

    // Every group is collected, not only the moved one. The clamp receives all of them together
    // with the link toggle state, and groupIndex tells it which group was moved. ranges[g] follows
    // the member order of groups[g], which the write-back below relies on.
    for (size_t g = 0; g < groups.size(); ++g)
    {
        if (groups[g].get() == group)
            groupIndex = g;

        auto& groupRanges = ranges.emplace_back();

        for (const auto member : groups[g]->getArticulations())
        {
            const auto& entry = entries[static_cast<size_t> (member)];
            complete = complete && entry.hasCtrlRange;
            groupRanges.push_back ({ entry.ctrlLower, entry.ctrlUpper });
        }
    }

    if (complete && clampControllerBoundary (ranges, groupIndex, boundary, value, toolbar->linkButton.getToggleState()))
    {
        // Write-back uses the same group and member order as the collection loop, so ranges[g][i]
        // belongs to groups[g]'s i-th member.
        for (size_t g = 0; g < groups.size(); ++g)
        {
            const auto& groupMembers = groups[g]->getArticulations();

            for (size_t i = 0; i < groupMembers.size(); ++i)
            {
                auto& entry = entries[static_cast<size_t> (groupMembers[i])];
                entry.ctrlLower = ranges[g][i].lower;
                entry.ctrlUpper = ranges[g][i].upper;
                entry.hasCtrlRange = true;
            }
        }
    }

    // Also after a refusal, so that a strip dragged past its limit springs back.
    refreshControllerRanges();

    // Read after the refresh, so the values reported are the final ones, whether the clamp
    // accepted or refused the move.
    const auto& entry = entries[static_cast<size_t> (articulation)];

    // Only a committing move notifies the owner. Intermediate drag steps update the working copy
    // and the display without reaching the kit.
    if (commit && entry.hasCtrlRange)
        if (auto callback = onControllerRangeChanged)
            callback (articulation, entry.ctrlLower, entry.ctrlUpper, lowerLimit);
}
