// KitComponent: filling the articulation panel from the document, and the view state
// (expanded groups, scroll position) each instrument keeps while the kit is open.

#include "kiteditor/KitComponent.h"

#include "app/Utf8Text.h"
#include "kit/CaptureGrouping.h"
#include "kit/ControllerRanges.h"
#include "kit/KitDocument.h"
#include "kiteditor/detail/KitText.h"
#include "ui/style/StudioColours.h"

using kiteditor::detail::textOf;

namespace
{
    /** How many articulations of the instrument have exactly this mapping key. */
    int membersWithKey (const rapidjson::Value& instrument, const std::string& key)
    {
        // An instrument without an articulation list counts 0.
        const auto* articulations = kitdocument::articulationsOf (instrument);
        if (articulations == nullptr)
            return 0;

        auto count = 0;
        for (const auto& articulation : articulations->GetArray())
            if (kitdocument::mappingKeyOf (articulation) == key)
                ++count;

        return count;
    }
} // namespace

void KitComponent::showInstrumentInPanel()
{
    JUCE_ASSERT_MESSAGE_THREAD

    rememberPanelState();

    const auto instruments = document.IsObject() ? document.FindMember ("instruments") : document.MemberEnd();
    const auto* list = document.IsObject() && instruments != document.MemberEnd() && instruments->value.IsArray() ? &instruments->value : nullptr;

    if (list != nullptr)
    {
        // One state per instrument: states for new instruments start at their defaults, and states
        // past the end are dropped.
        panelStates.resize (list->Size());

        // A group stays expanded only while it still has two members; one formed again
        // later starts collapsed.
        for (rapidjson::SizeType k = 0; k < list->Size(); ++k)
        {
            auto& expanded = panelStates[k].expandedGroups;

            // Counted down so that removing an entry does not skip the next one. A group with one
            // member or none loses its expanded mark.
            for (auto j = expanded.size(); --j >= 0;)
                if (membersWithKey ((*list)[k], expanded[j].toStdString()) <= 1)
                    expanded.remove (j);
        }
    }

    // Without a valid selection the panel is cleared and nothing is remembered for it, so a later
    // rememberPanelState does nothing.
    if (list == nullptr || ! selectedInstrument.has_value() || *selectedInstrument >= list->Size())
    {
        selectedInstrument.reset();
        panelStateInstrument.reset();
        selectedArticulation = -1;
        articulationPanel.clear();
        return;
    }

    const auto index = *selectedInstrument;
    const auto& instrument = (*list)[static_cast<rapidjson::SizeType> (index)];
    const auto* pad = findSelectedPad();
    auto entries = panelEntriesFor (index, pad);

    // A selection past the current entries falls back to none.
    if (selectedArticulation >= static_cast<int> (entries.size()))
        selectedArticulation = -1;

    articulationPanel.setInstrument (pad != nullptr ? pad->getInstrumentName() : juce::String ("Instrument"),
                                     std::move (entries),
                                     kalvor::pluginhost::capturegrouping::standardArticulationNames(),
                                     selectedArticulation,
                                     panelStates[index]);
    // From here on, rememberPanelState stores the panel's view into this instrument's slot.
    panelStateInstrument = selectedInstrument;
    articulationPanel.setLinkCtrlRanges (kitdocument::linkCtrlRangesOf (instrument));
}

std::vector<ArticulationPanel::Entry> KitComponent::panelEntriesFor (size_t instrumentIndex, const SoundComponent* pad) const
{
    std::vector<ArticulationPanel::Entry> entries;

    const auto* instrument = instrumentAt (instrumentIndex);
    const auto* articulations = instrument != nullptr ? kitdocument::articulationsOf (*instrument) : nullptr;

    if (articulations == nullptr)
        return entries;

    // The colour used when an articulation stores none, cycling through the palette by instrument
    // index.
    const auto defaultColour = StudioColours::palette[instrumentIndex % StudioColours::palette.size()];

    for (rapidjson::SizeType i = 0; i < articulations->Size(); ++i)
    {
        const auto& articulation = (*articulations)[i];
        ArticulationPanel::Entry entry;

        entry.soundName = readSoundDisplayName (resolveStoredPath (articulation, "soundPath"));
        entry.soundPath = textOf (articulation, "soundPath");
        entry.mapping = textOf (articulation, "mapping");

        const auto colour = textOf (articulation, "color");
        // An empty colour text gives the instrument's default colour.
        entry.colour = colour.isNotEmpty() ? juce::Colour::fromString (colour) : defaultColour;

        if (pad != nullptr)
        {
            entry.trackNames = pad->getTrackNames();
            // A negative preview channel from the pad is shown as channel 0.
            entry.previewChannel = juce::jmax (0, pad->getPreviewChannel());
        }

        // A range shows only while the articulation shares its mapping with another one.
        if (kitdocument::articulationsSharingMapping (*instrument, static_cast<int> (i)).size() >= 2)
        {
            const auto range = kitdocument::effectiveControllerRange (*instrument, static_cast<int> (i));
            entry.ctrlLower = range.lower;
            entry.ctrlUpper = range.upper;
            entry.hasCtrlRange = true;
        }

        // Every entry carries its group name, whether or not it shows a range.
        entry.mappingGroup = kalvor::studio::juceText (kitdocument::mappingGroupOf (articulation));
        entries.push_back (std::move (entry));
    }

    return entries;
}

void KitComponent::rememberPanelState()
{
    // Does nothing when no instrument's state is tracked or the tracked index is past the stored
    // states.
    if (panelStateInstrument.has_value() && *panelStateInstrument < panelStates.size())
        panelStates[*panelStateInstrument] = articulationPanel.getViewState();
}

void KitComponent::syncPanelTrackNames()
{
    // Pushes the selected pad's current track names and preview channel to every row of the panel.
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* pad = findSelectedPad();
    const auto* instrument = selectedInstrument.has_value() ? instrumentAt (*selectedInstrument) : nullptr;

    if (pad == nullptr || instrument == nullptr)
        return;

    if (const auto* articulations = kitdocument::articulationsOf (*instrument))
        for (rapidjson::SizeType i = 0; i < articulations->Size(); ++i)
            articulationPanel.setPreviewChannels (static_cast<int> (i), pad->getTrackNames(), pad->getPreviewChannel());
}

void KitComponent::selectArticulation (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* instrument = selectedInstrument.has_value() ? instrumentAt (*selectedInstrument) : nullptr;
    const auto* articulations = instrument != nullptr ? kitdocument::articulationsOf (*instrument) : nullptr;

    // An index outside the selected instrument's list, or no selection at all, leaves both the
    // stored selection and the panel unchanged.
    if (articulations == nullptr || index < 0 || index >= static_cast<int> (articulations->Size()))
        return;

    selectedArticulation = index;
    articulationPanel.selectArticulation (index);
}
