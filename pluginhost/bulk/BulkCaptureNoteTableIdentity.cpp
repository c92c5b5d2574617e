// Identity edits of the bulk table (names and articulation mappings, which decide the
// shared mappings) and the display of the table's problems.

#include "pluginhost/bulk/BulkCaptureNoteTable.h"

#include "app/TextCase.h"
#include "pluginhost/bulk/BulkCaptureNoteTableGroup.h"
#include "pluginhost/bulk/BulkCaptureNoteTableRow.h"
#include "pluginhost/bulk/BulkCaptureNoteTableViewport.h"
#include "pluginhost/bulk/CaptureGrouping.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

namespace kalvor::pluginhost
{
    namespace
    {

        // Equal only when both lists hold the same groups in the same order, with the same keys
        // and member indices. Any difference means the shown grouping has changed.
        bool sameGrouping (const std::vector<capturegrouping::Group>& a, const std::vector<capturegrouping::Group>& b)
        {
            if (a.size() != b.size())
                return false;

            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].key != b[i].key || a[i].rows != b[i].rows)
                    return false;

            return true;
        }

        bool isTrimmedAway (juce::juce_wchar c)
        {
            // Whitespace according to iswspace, plus two further code points that are checked
            // explicitly.
            return std::iswspace ((wint_t) c) != 0 || c == 0x00a0 || c == 0x202f;
        }
    } // namespace

    std::vector<capturegrouping::Group> BulkCaptureNoteTable::shownGroups (const std::vector<BulkCaptureInstrument>& rowsToGroup)
    {
        // Keeps the groups that isShownAsGroup accepts, in the order buildGroups returns them.
        auto all = capturegrouping::buildGroups (rowsToGroup);
        std::vector<capturegrouping::Group> shown;
        std::copy_if (all.begin(), all.end(), std::back_inserter (shown), isShownAsGroup);
        return shown;
    }

    juce::String BulkCaptureNoteTable::trimName (const juce::String& text)
    {
        // Advances from the front and steps back from the end over trimmed-away characters, then
        // copies what lies between. An empty or all-space text gives an empty string.
        auto start = text.getCharPointer();

        while (! start.isEmpty() && isTrimmedAway (*start))
            ++start;

        auto end = start.findTerminatingNull();

        while (end > start)
        {
            auto previous = end;
            --previous;

            if (! isTrimmedAway (*previous))
                break;

            end = previous;
        }

        return juce::String (start, end);
    }

    juce::String BulkCaptureNoteTable::padKey (const BulkCaptureInstrument& instrument)
    {
        // Trimmed and lower-cased, so pad names that differ only in surrounding spaces or in case
        // give the same key.
        return textcase::lowerCase (trimName (instrument.destinationPadName()));
    }

    //==============================================================================
    void BulkCaptureNoteTable::editIdentity (int row, juce::String name, juce::String articulation)
    {
        // Does nothing when the table is read-only, the row is out of range or nothing changed.
        // Otherwise any drag is stopped before the grouping changes.
        JUCE_ASSERT_MESSAGE_THREAD

        if (! editable || row < 0 || row >= (int) instruments.size())
            return;

        auto& edited = instruments[(size_t) row];

        if (name == edited.name && articulation == edited.articulation)
            return;

        cancelRowDrag();

        // The grouping is captured before any change: oldGroups supplies join candidates, and
        // oldShown detects a changed grouping and carries expanded keys over.
        const auto oldGroups = capturegrouping::buildGroups (instruments);
        const auto oldShown = shownGroups (instruments);
        const auto grouped = std::any_of (oldShown.begin(), oldShown.end(), [row] (const auto& group)
                                          { return std::find (group.rows.begin(), group.rows.end(), row) != group.rows.end(); });

        // A plain row whose new identity matches a pad's joins that pad's mapping; shown
        // groups are preferred to single rows.
        int joinTarget = -1;

        // A join needs a name and a non-blank articulation. The first pass looks only at shown
        // groups and the second at the rest. A candidate matches when its trimmed pad name equals
        // the name ignoring case and the trimmed articulations are equal.
        if (! grouped && name.isNotEmpty() && articulation.trim().isNotEmpty())
        {
            for (const auto wantShown : { true, false })
            {
                for (const auto& group : oldGroups)
                {
                    const auto first = group.rows.front();

                    if (isShownAsGroup (group) != wantShown || first == row)
                        continue;

                    const auto& candidate = instruments[(size_t) first];

                    if (textcase::equalIgnoringCase (trimName (candidate.destinationPadName()), name)
                        && candidate.articulation.trim() == articulation.trim())
                    {
                        joinTarget = first;
                        break;
                    }
                }

                if (joinTarget >= 0)
                    break;
            }

            if (joinTarget >= 0)
                capturegrouping::ensureMappingGroup (instruments, joinTarget);
        }

        if (name != instruments[(size_t) row].name)
        {
            // Renaming a member must not take it out of its mapping.
            if (grouped)
                capturegrouping::ensureMappingGroup (instruments, row);

            instruments[(size_t) row].name = name;
        }

        juce::String newKey;

        // A join skips setting the articulation, since it already matched the target's. newKey
        // names the joined group so the rebuild can scroll its header into view.
        if (joinTarget >= 0)
        {
            capturegrouping::moveRowIntoMapping (instruments, row, joinTarget);
            newKey = capturegrouping::groupKey (instruments[(size_t) row]);
        }
        else if (articulation != instruments[(size_t) row].articulation)
        {
            capturegrouping::setMappingArticulation (instruments, row, articulation);
        }

        // Expanded groups stay expanded under the keys they have now.
        for (const auto& group : oldShown)
            if (expandedGroupKeys.contains (group.key))
                expandedGroupKeys.addIfNotAlreadyThere (capturegrouping::groupKey (instruments[(size_t) group.rows.front()]));

        // The edit comes from a control of a row that a rebuild would destroy, so the rows
        // are rebuilt after it returns.
        if (! sameGrouping (oldShown, shownGroups (instruments)))
        {
            // Posted with a safe pointer and the current generation, so a deletion or an earlier
            // rebuild makes the call do nothing.
            juce::MessageManager::callAsync ([table = juce::Component::SafePointer<BulkCaptureNoteTable> (this), generationWhenPosted = generation, newKey]
                                             { rebuildAfterIdentityEdit (table, generationWhenPosted, newKey); });
        }

        notifyEdited();
    }

    void BulkCaptureNoteTable::rebuildAfterIdentityEdit (juce::Component::SafePointer<BulkCaptureNoteTable> table, std::uint64_t generationWhenPosted, juce::String newKey)
    {
        if (table == nullptr || table->generation != generationWhenPosted)
            return;

        // The scroll position is kept across the rebuild. After a join, the joined group's header
        // is then brought into view.
        const auto viewPosition = table->viewport->getViewPosition();
        table->rebuildRows();
        table->viewport->setViewPosition (viewPosition);

        if (newKey.isNotEmpty())
            table->scrollGroupHeaderIntoView (newKey);
    }

    void BulkCaptureNoteTable::applyGroupPadName (Group& group)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto& label = group.getNameLabel();
        const auto padName = trimName (label.getText());
        // The label shows the trimmed name even when the edit is refused below: read-only, the
        // first row no longer in a shown group, or setGroupPadName failing.
        label.setText (padName, juce::dontSendNotification);

        const auto first = group.getFirstRow();
        const auto shown = shownGroups (instruments);
        const auto stillGrouped = std::any_of (shown.begin(), shown.end(), [first] (const auto& record)
                                               { return std::find (record.rows.begin(), record.rows.end(), first) != record.rows.end(); });

        if (! editable || ! stillGrouped || ! capturegrouping::setGroupPadName (instruments, first, padName))
            return;

        cancelRowDrag();

        const auto oldKey = group.key;
        // The key is updated in place without a rebuild. The expanded entry moves to the new key,
        // so this header keeps its state when it is rebuilt later.
        group.key = capturegrouping::groupKey (instruments[(size_t) first]);

        if (expandedGroupKeys.contains (oldKey))
        {
            expandedGroupKeys.removeString (oldKey);
            expandedGroupKeys.addIfNotAlreadyThere (group.key);
        }

        notifyEdited();
    }

    //==============================================================================
    void BulkCaptureNoteTable::showValidation()
    {
        // The problems are computed once and handed to every row and header, each of which picks
        // out its own. The enable-all toggle is on when any instrument is enabled. It is disabled
        // when the table is read-only or empty, and it is marked on a selection problem.
        const auto problems = validateBulkCaptureInstruments (instruments);

        const auto anyEnabled = std::any_of (instruments.begin(), instruments.end(), [] (const auto& instrument)
                                             { return instrument.enabled; });
        const auto selectionProblem = std::any_of (problems.begin(), problems.end(), [] (const auto& problem)
                                                   { return problem.field == BulkCaptureField::selection; });

        enableAllToggle->setToggleState (anyEnabled, juce::dontSendNotification);
        enableAllToggle->setEnabled (editable && ! instruments.empty());
        styleproperties::setValidationError (*enableAllToggle, selectionProblem, {});

        emptyLabel.setColour (juce::Label::textColourId, StudioColours::error);

        for (auto& row : rows)
            row->showProblems (problems);

        for (auto& group : groups)
            group->showProblems (problems);
    }
} // namespace kalvor::pluginhost
