/*
 * Shows one instrument's articulations as rows in a vertically scrolling viewport, grouped by
 * mapping, with an editable instrument-name label and a toolbar for adding, previewing, opening
 * the sound editor, removing and linking CTRL ranges. setInstrument fills the panel and clear
 * empties it; both bump generation. Row actions, group clicks and mapping changes carry the
 * generation they were made with, so isCurrent drops calls from a list that has since been
 * replaced. At most one of selectedArticulation and selectedGroup is set, and updateToolbar
 * rebuilds the buttons' state and texts from them after each change. User actions leave through
 * the std::function callbacks, and the owner pushes changes back through setters such as
 * setArticulationName.
 */
#include "kiteditor/ArticulationPanel.h"

#include "kit/KitDocument.h"
#include "kiteditor/detail/ArticulationGroup.h"
#include "kiteditor/detail/ArticulationRow.h"
#include "kiteditor/detail/ArticulationToolbar.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

namespace
{
    // Button text and component name always match; the tooltip carries the longer explanation.
    void setButtonNameAndTooltip (juce::Button& button, const juce::String& name, const juce::String& tooltip)
    {
        button.setName (name);
        button.setButtonText (name);
        button.setTooltip (tooltip);
    }
} // namespace

ArticulationPanel::ArticulationPanel()
{
    setComponentID ("kit-articulations");
    setName ("Instrument articulations");
    setWantsKeyboardFocus (true);

    installMonospacedTypeface (lookAndFeel);
    // Children without their own look-and-feel draw with this one; the destructor removes it
    // before the lookAndFeel member is destroyed.
    setLookAndFeel (&lookAndFeel);

    // false: the viewport does not own content, which is a member of the panel.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (12);
    // Dragging inside the list never scrolls it, leaving mouse drags to the rows.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (viewport);

    nameLabel.setComponentID ("kit-instrument-name");
    nameLabel.setName ("Instrument name");
    nameLabel.setFont (getMonospacedFont (24.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setBorderSize ({ 0, 0, 0, 0 });
    // A minimum scale of 1.0 keeps a long name from being squeezed horizontally.
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setColour (juce::Label::textColourId, StudioColours::textPrimary);
    nameLabel.setColour (juce::Label::textWhenEditingColourId, StudioColours::textPrimary);
    nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, StudioColours::widgetBackground);
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, StudioColours::accent);
    nameLabel.setTooltip ("Click to rename this instrument");
    nameLabel.onEditorShow = [this]
    { prepareNameEditor(); };
    nameLabel.onTextChange = [this]
    { renameFromLabel(); };
    // The label stays hidden until an instrument is shown.
    addChildComponent (nameLabel);

    toolbar = std::make_unique<Toolbar>();
    addChildComponent (*toolbar);

    toolbar->addButton.setTooltip ("Add an articulation to this instrument");
    // The button itself is handed to the callback; clicks while no instrument is shown are
    // ignored.
    toolbar->addButton.onClick = [this]
    {
        if (instrumentShown)
            if (auto callback = onAddArticulation)
                callback (toolbar->addButton);
    };
    // Toolbar clicks pass the current generation, so for them isCurrent only checks that an
    // instrument is shown and the selection is in range.
    toolbar->previewButton.onClick = [this]
    { runAction (generation, selectedArticulation, Action::preview); };
    toolbar->openButton.onClick = [this]
    { runAction (generation, selectedArticulation, Action::openSoundEditor); };
    toolbar->removeButton.onClick = [this]
    { runAction (generation, selectedArticulation, Action::remove); };

    // Puts the toolbar in its empty state: hidden, with the "Select an articulation" prompts.
    updateToolbar();

    auto& link = toolbar->linkButton;
    link.setTooltip ("Link CTRL ranges: moving a controller limit also moves the same numbered limit in this instrument's other shared mappings. "
                     "Groups may have different numbers of sounds; only movable limits that exist are linked. Sound assignments stay unchanged. "
                     "Switching this on does not change existing ranges.");
    // Linking starts on, and setInstrument and clear switch it back on without notifying.
    link.setToggleState (true, juce::dontSendNotification);
    link.onClick = [this]
    {
        if (instrumentShown)
            if (auto callback = onLinkCtrlRangesChanged)
                callback (toolbar->linkButton.getToggleState());
    };
}

// hideEditor(true) discards an unfinished rename so it cannot reach renameFromLabel during
// destruction; the viewport then lets go of content and the look-and-feel is removed before
// lookAndFeel goes away.
ArticulationPanel::~ArticulationPanel()
{
    nameLabel.hideEditor (true);
    viewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

// Converts to std::string for kitdocument::mappingKey and back, treating both as UTF-8.
juce::String ArticulationPanel::entryMappingKey (const Entry& entry)
{
    return juce::String::fromUTF8 (kitdocument::mappingKey (entry.mapping.toStdString(), entry.mappingGroup.toStdString()).c_str());
}

//==============================================================================
void ArticulationPanel::setInstrument (juce::String name, std::vector<Entry> newEntries, std::vector<juce::String> newMappingChoices, int articulationToSelect, ViewState viewState)
{
    // The open name editor is discarded first, so text typed for the previous instrument cannot
    // rename this one; generation then rises before any Row is built, so new rows carry the new
    // value and calls from old ones fail isCurrent.
    JUCE_ASSERT_MESSAGE_THREAD
    clearDropIndicator();
    nameLabel.hideEditor (true);

    ++generation;
    instrumentShown = true;
    setInstrumentName (std::move (name));
    // Editable on single and double click; losing focus keeps the typed text instead of discarding
    // it.
    nameLabel.setEditable (true, true, false);
    nameLabel.setVisible (true);

    entries = std::move (newEntries);
    mappingChoices = std::move (newMappingChoices);
    selectedArticulation = -1;
    selectedGroup = -1;

    groups.clear();
    rows.clear();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Each row gets its index into entries, the generation, its entry and the mapping choices.
        auto row = std::make_unique<Row> (*this, static_cast<int> (i), generation, entries[i], mappingChoices);
        content.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    // Passes the mapping keys of the groups that were expanded, as collected by getViewState.
    rebuildGroups (viewState.expandedGroups);
    toolbar->linkButton.setToggleState (true, juce::dontSendNotification);

    // Scrolling to the top and laying out first lets selectArticulation measure rows in their new
    // places; the saved view position is applied last and overrides any scroll the selection made.
    viewport.setViewPosition (0, 0);
    resized();
    selectArticulation (articulationToSelect);
    viewport.setViewPosition (viewState.viewPosition);
    repaint();
}

// Returns to the state of a new panel: no instrument, rows or groups, hidden label and toolbar;
// generation still rises so pending row calls go stale.
void ArticulationPanel::clear()
{
    JUCE_ASSERT_MESSAGE_THREAD
    clearDropIndicator();
    nameLabel.hideEditor (true);

    ++generation;
    instrumentShown = false;
    instrumentName = {};
    nameLabel.setText ({}, juce::dontSendNotification);
    nameLabel.setEditable (false, false, false);
    nameLabel.setWantsKeyboardFocus (false);
    nameLabel.setVisible (false);

    entries.clear();
    groups.clear();
    rows.clear();
    visibleRows.clear();
    mappingChoices.clear();
    selectedArticulation = -1;
    selectedGroup = -1;

    updateToolbar();
    toolbar->linkButton.setVisible (false);
    toolbar->linkButton.setToggleState (true, juce::dontSendNotification);

    viewport.setViewPosition (0, 0);
    resized();
    repaint();
}

// hideEditor(true) comes first so an open edit cannot overwrite the name just set;
// dontSendNotification keeps this from reaching renameFromLabel.
void ArticulationPanel::setInstrumentName (juce::String name)
{
    nameLabel.hideEditor (true);
    instrumentName = std::move (name);
    nameLabel.setText (instrumentName, juce::dontSendNotification);
    repaint();
}

// Calls for an index outside entries, or with no instrument shown, are ignored; entry and row are
// kept in step, and the toolbar is refreshed only for the selected articulation because its texts
// carry the sound name.
void ArticulationPanel::setArticulationName (int articulation, juce::String name)
{
    if (! instrumentShown || articulation < 0 || articulation >= static_cast<int> (entries.size()))
        return;

    entries[static_cast<size_t> (articulation)].soundName = name;
    rows[static_cast<size_t> (articulation)]->setSoundName (std::move (name));

    if (articulation == selectedArticulation)
        updateToolbar();
}

void ArticulationPanel::setArticulationMapping (int articulation, juce::String mapping)
{
    if (! instrumentShown || articulation < 0 || articulation >= static_cast<int> (entries.size()))
        return;

    entries[static_cast<size_t> (articulation)].mapping = mapping;
    rows[static_cast<size_t> (articulation)]->setMapping (mapping);

    // The new mapping also goes to the group holding the articulation, if there is one.
    if (auto* group = groupOf (articulation))
        group->setMapping (std::move (mapping));
}

void ArticulationPanel::setPreviewChannels (int articulation, juce::StringArray trackNames, int previewChannel)
{
    if (! instrumentShown || articulation < 0 || articulation >= static_cast<int> (entries.size()))
        return;

    auto& entry = entries[static_cast<size_t> (articulation)];
    // The channel is clamped into the track list: no tracks or a negative channel give 0,
    // otherwise at most the last track, so 5 with three tracks becomes 2.
    entry.previewChannel = trackNames.isEmpty() || previewChannel < 0 ? 0 : juce::jmin (previewChannel, trackNames.size() - 1);
    entry.trackNames = std::move (trackNames);

    if (articulation == selectedArticulation)
        updateToolbar();
}

//==============================================================================
void ArticulationPanel::selectArticulation (int articulation)
{
    // Selecting an articulation clears any group selection; an index outside rows deselects
    // everything.
    selectedGroup = -1;
    selectedArticulation = articulation >= 0 && articulation < static_cast<int> (rows.size()) ? articulation : -1;
    updateGroupHighlights();

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setSelected (static_cast<int> (i) == selectedArticulation);

    updateToolbar();

    if (! instrumentShown || selectedArticulation < 0)
        return;

    const auto& row = *rows[static_cast<size_t> (selectedArticulation)];
    // A row hidden in a collapsed group is not scrolled to; its group's highlight shows the
    // selection instead.
    if (! row.isVisible())
        return;

    const auto viewTop = viewport.getViewPositionY();
    const auto viewHeight = viewport.getViewHeight();
    auto y = viewTop;

    // Scrolls as little as needed: a row above the view aligns to the top, one below aligns to the
    // bottom. With the view at 100, height 200 and a row ending at 350, y becomes 150.
    if (row.getY() < viewTop)
        y = row.getY();
    else if (row.getBottom() > viewTop + viewHeight)
        y = juce::jmax (0, row.getBottom() - viewHeight);

    viewport.setViewPosition (0, y);
}

void ArticulationPanel::selectGroup (int articulation)
{
    // Does nothing unless the articulation is in a group; a group is identified by the index of
    // its first articulation.
    auto* group = groupOf (articulation);
    if (group == nullptr)
        return;

    selectedArticulation = -1;
    selectedGroup = group->getFirstArticulation();

    for (auto& row : rows)
        row->setSelected (false);

    updateGroupHighlights();
    updateToolbar();
}

void ArticulationPanel::updateGroupHighlights()
{
    // A group is highlighted when it is the selected group, or when it is collapsed and hides the
    // selected articulation.
    for (auto& group : groups)
        group->setSelected (group->getFirstArticulation() == selectedGroup
                            || (group->isCollapsed() && group->contains (selectedArticulation)));
}

void ArticulationPanel::updateToolbar()
{
    const auto shown = instrumentShown;
    const auto valid = shown && selectedArticulation >= 0 && selectedArticulation < static_cast<int> (entries.size());
    // Preview and open need a sound path; remove only needs a valid selection.
    const auto withSound = valid && entries[static_cast<size_t> (selectedArticulation)].soundPath.isNotEmpty();

    toolbar->setVisible (shown);
    toolbar->addButton.setEnabled (shown);
    toolbar->previewButton.setEnabled (withSound);
    toolbar->openButton.setEnabled (withSound);
    toolbar->removeButton.setEnabled (valid);

    if (valid)
    {
        const auto& entry = entries[static_cast<size_t> (selectedArticulation)];
        const auto& soundName = entry.soundName;
        // With no tracks the tooltip names the first/reference track; otherwise previewChannel is
        // clamped again with jlimit before indexing.
        const auto channel = entry.trackNames.isEmpty() ? juce::String ("the first/reference track")
                                                        : entry.trackNames[juce::jlimit (0, entry.trackNames.size() - 1, entry.previewChannel)];
        const juce::String noSound ("This articulation has no sound assigned");

        setButtonNameAndTooltip (toolbar->previewButton,
                                 "Preview " + soundName,
                                 withSound ? "Preview " + soundName + " through " + channel + ". Choose the preview channel in the instrument pad's menu." : noSound);
        setButtonNameAndTooltip (toolbar->openButton, "Open sound editor for " + soundName, withSound ? "Open sound editor for " + soundName : noSound);
        setButtonNameAndTooltip (toolbar->removeButton, "Remove " + soundName, "Remove articulation: " + soundName);
    }
    else
    {
        // Without a valid articulation the prompts point into the group when one is selected.
        const juce::String prompt (selectedGroup >= 0 ? "Select a sound inside this group" : "Select an articulation");
        setButtonNameAndTooltip (toolbar->previewButton, "Preview selected articulation", prompt + " to preview it");
        setButtonNameAndTooltip (toolbar->openButton, "Open sound editor", prompt + " to open its sound editor");
        setButtonNameAndTooltip (toolbar->removeButton, "Remove articulation", prompt + " to remove it");
    }
}

// Mapping keys of the expanded groups plus the scroll position, in the form setInstrument takes
// back.
ArticulationPanel::ViewState ArticulationPanel::getViewState() const
{
    ViewState state;

    for (const auto& group : groups)
        if (! group->isCollapsed())
            state.expandedGroups.add (group->getMappingKey());

    state.viewPosition = viewport.getViewPosition();
    return state;
}

//==============================================================================
bool ArticulationPanel::isCurrent (std::uint64_t callerGeneration, int articulation) const
{
    // A call is current when an instrument is shown, the caller's generation matches and the
    // articulation indexes entries.
    return instrumentShown && callerGeneration == generation && articulation >= 0 && articulation < static_cast<int> (entries.size());
}

void ArticulationPanel::runAction (std::uint64_t callerGeneration, int articulation, Action action)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isCurrent (callerGeneration, articulation))
        return;

    if ((action == Action::openSoundEditor || action == Action::preview) && entries[static_cast<size_t> (articulation)].soundPath.isEmpty())
        return;

    // Preview and open select the articulation and tell the owner before acting; remove goes
    // straight to its callback without changing the selection.
    if (action != Action::remove)
    {
        selectArticulation (articulation);

        // The kit view often refills the panel on a selection; the action then belongs to
        // a list that is gone.
        juce::Component::SafePointer<ArticulationPanel> safeThis (this);
        if (auto callback = onArticulationSelected)
            callback (articulation);

        // SafePointer catches the panel being deleted by the selection callback; isCurrent catches
        // it being refilled.
        if (safeThis == nullptr || ! isCurrent (callerGeneration, articulation))
            return;
    }

    std::function<void (int)> callback;

    if (action == Action::openSoundEditor)
        callback = onOpenSoundEditor;
    else if (action == Action::preview)
        callback = onPreviewArticulation;
    else if (action == Action::remove)
        callback = onRemoveArticulation;

    if (callback)
        callback (articulation);
}

void ArticulationPanel::groupClicked (std::uint64_t callerGeneration, int articulation)
{
    // Ignores stale calls and articulations outside any group.
    if (! isCurrent (callerGeneration, articulation) || groupOf (articulation) == nullptr)
        return;

    selectGroup (articulation);

    // The owner receives the group's first articulation index.
    if (auto callback = onGroupSelected)
        callback (selectedGroup);
}

void ArticulationPanel::rowMappingChanged (std::uint64_t callerGeneration, int articulation, juce::String mapping)
{
    if (! isCurrent (callerGeneration, articulation))
        return;

    // Only the stored entry changes here; the owner learns of the new mapping through the
    // callback.
    entries[static_cast<size_t> (articulation)].mapping = mapping;

    if (auto callback = onArticulationMappingChanged)
        callback (articulation, std::move (mapping));
}

//==============================================================================
bool ArticulationPanel::keyPressed (const juce::KeyPress& key)
{
    // Keys count only while the panel itself holds focus, not a child such as the name editor,
    // with a valid selection and no modifier held; otherwise the key passes on.
    if (! hasKeyboardFocus (false) || ! instrumentShown || selectedArticulation < 0 || selectedArticulation >= static_cast<int> (entries.size()) || key.getModifiers().isAnyModifierKeyDown())
        return false;

    // Space previews and Return opens the sound editor; both consume the key even when runAction
    // does nothing for lack of a sound.
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        runAction (generation, selectedArticulation, Action::preview);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        runAction (generation, selectedArticulation, Action::openSoundEditor);
        return true;
    }

    return false;
}

//==============================================================================
void ArticulationPanel::prepareNameEditor()
{
    // Matches the editor's font, alignment and zero borders to the label so starting a rename does
    // not move the text.
    if (auto* editor = nameLabel.getCurrentTextEditor())
    {
        editor->setMultiLine (false);
        editor->setScrollbarsShown (false);
        editor->setFont (nameLabel.getFont());
        editor->setJustification (juce::Justification::centredLeft);
        editor->setBorder ({ 0, 0, 0, 0 });
        editor->setIndents (0, 0);
    }
}

void ArticulationPanel::renameFromLabel()
{
    // onInstrumentRenamed fires only for a changed name while an instrument is shown; setText
    // calls with dontSendNotification never reach here.
    const auto text = nameLabel.getText();

    if (instrumentShown && text != instrumentName)
        if (auto callback = onInstrumentRenamed)
            callback (text);
}
