#include "kiteditor/ArticulationPanel.h"

#include "kit/ControllerRanges.h"
#include "kit/KitDocument.h"
#include "kiteditor/detail/ArticulationGroup.h"
#include "kiteditor/detail/ArticulationRow.h"
#include "kiteditor/detail/ArticulationToolbar.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"
#include "ui/style/StudioFonts.h"

namespace
{
    constexpr int noHeaderHeight = 64;
    constexpr int rowHeight = 124;
    constexpr int memberRowHeight = 110;
    constexpr int rowGap = 8;

    juce::String articulationCountText (int count)
    {
        return juce::String (count) + (count == 1 ? " articulation" : " articulations");
    }

    bool hasModifiers (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
    }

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
    setLookAndFeel (&lookAndFeel);

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (12);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (viewport);

    nameLabel.setComponentID ("kit-instrument-name");
    nameLabel.setName ("Instrument name");
    nameLabel.setFont (getMonospacedFont (24.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setBorderSize ({ 0, 0, 0, 0 });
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
    addChildComponent (nameLabel);

    toolbar = std::make_unique<Toolbar>();
    addChildComponent (*toolbar);

    toolbar->addButton.setTooltip ("Add an articulation to this instrument");
    toolbar->addButton.onClick = [this]
    {
        if (instrumentShown)
            if (auto callback = onAddArticulation)
                callback (toolbar->addButton);
    };
    toolbar->previewButton.onClick = [this]
    { runAction (generation, selectedArticulation, Action::preview); };
    toolbar->openButton.onClick = [this]
    { runAction (generation, selectedArticulation, Action::openSoundEditor); };
    toolbar->removeButton.onClick = [this]
    { runAction (generation, selectedArticulation, Action::remove); };

    updateToolbar();

    auto& link = toolbar->linkButton;
    link.setTooltip ("Link CTRL ranges: moving a controller limit also moves the same numbered limit in this instrument's other shared mappings. "
                     "Groups may have different numbers of sounds; only movable limits that exist are linked. Sound assignments stay unchanged. "
                     "Switching this on does not change existing ranges.");
    link.setToggleState (true, juce::dontSendNotification);
    link.onClick = [this]
    {
        if (instrumentShown)
            if (auto callback = onLinkCtrlRangesChanged)
                callback (toolbar->linkButton.getToggleState());
    };
}

ArticulationPanel::~ArticulationPanel()
{
    nameLabel.hideEditor (true);
    viewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

juce::String ArticulationPanel::entryMappingKey (const Entry& entry)
{
    return juce::String::fromUTF8 (kitdocument::mappingKey (entry.mapping.toStdString(), entry.mappingGroup.toStdString()).c_str());
}

//==============================================================================
void ArticulationPanel::setInstrument (juce::String name, std::vector<Entry> newEntries, std::vector<juce::String> newMappingChoices, int articulationToSelect, ViewState viewState)
{
    clearDropIndicator();
    nameLabel.hideEditor (true);

    ++generation;
    instrumentShown = true;
    setInstrumentName (std::move (name));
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
        auto row = std::make_unique<Row> (*this, static_cast<int> (i), generation, entries[i], mappingChoices);
        content.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    rebuildGroups (viewState.expandedGroups);
    toolbar->linkButton.setToggleState (true, juce::dontSendNotification);

    viewport.setViewPosition (0, 0);
    resized();
    selectArticulation (articulationToSelect);
    viewport.setViewPosition (viewState.viewPosition);
    repaint();
}

void ArticulationPanel::clear()
{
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

void ArticulationPanel::setInstrumentName (juce::String name)
{
    nameLabel.hideEditor (true);
    instrumentName = std::move (name);
    nameLabel.setText (instrumentName, juce::dontSendNotification);
    repaint();
}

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

    if (auto* group = groupOf (articulation))
        group->setMapping (std::move (mapping));
}

void ArticulationPanel::setPreviewChannels (int articulation, juce::StringArray trackNames, int previewChannel)
{
    if (! instrumentShown || articulation < 0 || articulation >= static_cast<int> (entries.size()))
        return;

    auto& entry = entries[static_cast<size_t> (articulation)];
    entry.previewChannel = trackNames.isEmpty() || previewChannel < 0 ? 0 : juce::jmin (previewChannel, trackNames.size() - 1);
    entry.trackNames = std::move (trackNames);

    if (articulation == selectedArticulation)
        updateToolbar();
}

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
            const auto first = i == 0;
            const auto last = i + 1 == count;

            auto range = entry.hasCtrlRange ? kitdocument::CtrlRange { entry.ctrlLower, entry.ctrlUpper } : even[i];
            if (last)
                range.upper = 100;

            entry.ctrlLower = range.lower;
            entry.ctrlUpper = range.upper;
            entry.hasCtrlRange = true;

            row.setRange (range.lower, range.upper, first);
            row.getRangeStrip().setRange (range.lower, range.upper, first, last);

            auto& label = row.getUpperLimitLabel();

            if (last)
            {
                label.hideEditor (true);
                label.setEditable (false, false, false);
                label.setColour (juce::Label::textColourId, StudioColours::textDim);
                label.setTooltip ("The last sound always ends at 100%");
            }
            else
            {
                label.setEditable (true, true, false);
                label.setColour (juce::Label::textColourId, StudioColours::textSecondary);
                label.setTooltip ("Upper controller limit");
            }

            label.setText (juce::String (range.upper) + "%", juce::dontSendNotification);
            row.repaint();
        }

        group->repaint();
    }
}

void ArticulationPanel::setLinkCtrlRanges (bool linked)
{
    toolbar->linkButton.setToggleState (linked, juce::dontSendNotification);
}

//==============================================================================
void ArticulationPanel::rebuildGroups (const juce::StringArray& expandedGroups)
{
    groups.clear();

    for (auto& row : rows)
        row->setInGroup (false);

    if (entries.empty())
    {
        toolbar->linkButton.setVisible (false);
        refreshControllerRanges();
        return;
    }

    std::vector<bool> grouped (entries.size(), false);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto key = entryMappingKey (entries[i]);
        if (key.isEmpty() || grouped[i])
            continue;

        std::vector<int> members { static_cast<int> (i) };

        for (auto j = i + 1; j < entries.size(); ++j)
            if (entryMappingKey (entries[j]) == key)
                members.push_back (static_cast<int> (j));

        if (members.size() < 2)
            continue;

        auto group = std::make_unique<Group> (*this, members, mappingChoices);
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

    toolbar->linkButton.setVisible (! groups.empty());
    refreshControllerRanges();
}

ArticulationPanel::Group* ArticulationPanel::groupOf (int articulation) const
{
    for (const auto& group : groups)
        if (group->contains (articulation))
            return group.get();

    return nullptr;
}

juce::Component* ArticulationPanel::rowComponent (int articulation) const
{
    if (articulation < 0 || articulation >= static_cast<int> (rows.size()))
        return nullptr;

    return rows[static_cast<size_t> (articulation)].get();
}

//==============================================================================
void ArticulationPanel::selectArticulation (int articulation)
{
    selectedGroup = -1;
    selectedArticulation = articulation >= 0 && articulation < static_cast<int> (rows.size()) ? articulation : -1;
    updateGroupHighlights();

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setSelected (static_cast<int> (i) == selectedArticulation);

    updateToolbar();

    if (! instrumentShown || selectedArticulation < 0)
        return;

    const auto& row = *rows[static_cast<size_t> (selectedArticulation)];
    if (! row.isVisible())
        return;

    const auto viewTop = viewport.getViewPositionY();
    const auto viewHeight = viewport.getViewHeight();
    auto y = viewTop;

    if (row.getY() < viewTop)
        y = row.getY();
    else if (row.getBottom() > viewTop + viewHeight)
        y = juce::jmax (0, row.getBottom() - viewHeight);

    viewport.setViewPosition (0, y);
}

void ArticulationPanel::selectGroup (int articulation)
{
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
    for (auto& group : groups)
        group->setSelected (group->getFirstArticulation() == selectedGroup
                            || (group->isCollapsed() && group->contains (selectedArticulation)));
}

void ArticulationPanel::updateToolbar()
{
    const auto shown = instrumentShown;
    const auto valid = shown && selectedArticulation >= 0 && selectedArticulation < static_cast<int> (entries.size());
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
        const juce::String prompt (selectedGroup >= 0 ? "Select a sound inside this group" : "Select an articulation");
        setButtonNameAndTooltip (toolbar->previewButton, "Preview selected articulation", prompt + " to preview it");
        setButtonNameAndTooltip (toolbar->openButton, "Open sound editor", prompt + " to open its sound editor");
        setButtonNameAndTooltip (toolbar->removeButton, "Remove articulation", prompt + " to remove it");
    }
}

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
    return instrumentShown && callerGeneration == generation && articulation >= 0 && articulation < static_cast<int> (entries.size());
}

void ArticulationPanel::runAction (std::uint64_t callerGeneration, int articulation, Action action)
{
    if (! isCurrent (callerGeneration, articulation))
        return;

    if ((action == Action::openSoundEditor || action == Action::preview) && entries[static_cast<size_t> (articulation)].soundPath.isEmpty())
        return;

    if (action != Action::remove)
    {
        selectArticulation (articulation);

        // The kit view often refills the panel on a selection; the action then belongs to
        // a list that is gone.
        juce::Component::SafePointer<ArticulationPanel> safeThis (this);
        if (auto callback = onArticulationSelected)
            callback (articulation);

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
    if (! isCurrent (callerGeneration, articulation) || groupOf (articulation) == nullptr)
        return;

    selectGroup (articulation);

    if (auto callback = onGroupSelected)
        callback (selectedGroup);
}

void ArticulationPanel::rowMappingChanged (std::uint64_t callerGeneration, int articulation, juce::String mapping)
{
    if (! isCurrent (callerGeneration, articulation))
        return;

    entries[static_cast<size_t> (articulation)].mapping = mapping;

    if (auto callback = onArticulationMappingChanged)
        callback (articulation, std::move (mapping));
}

void ArticulationPanel::controllerLimitMoved (std::uint64_t callerGeneration, int articulation, bool lowerLimit, int value, bool commit)
{
    if (! instrumentShown || callerGeneration != generation || articulation < 0 || articulation >= static_cast<int> (entries.size()))
        return;

    auto* group = groupOf (articulation);
    if (group == nullptr)
        return;

    const auto& members = group->getArticulations();
    const auto position = static_cast<size_t> (std::find (members.begin(), members.end(), articulation) - members.begin());
    const auto boundary = lowerLimit ? position : position + 1;

    // A group always starts at 0 % and ends at 100 %.
    if (boundary == 0 || boundary == members.size())
        return;

    std::vector<std::vector<kitdocument::CtrlRange>> ranges;
    size_t groupIndex = 0;
    auto complete = true;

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

    const auto& entry = entries[static_cast<size_t> (articulation)];

    if (commit && entry.hasCtrlRange)
        if (auto callback = onControllerRangeChanged)
            callback (articulation, entry.ctrlLower, entry.ctrlUpper, lowerLimit);
}

//==============================================================================
int ArticulationPanel::toolbarWidth() const
{
    return toolbar->linkButton.isVisible() ? 164 : 132;
}

ArticulationPanel::HeaderLayout ArticulationPanel::computeHeaderLayout (int width, int count, int widthOfToolbar) const
{
    const auto available = juce::jmax (0, width - 32);
    const auto countWidth = static_cast<int> (getMonospacedFont (16.0f).getStringWidthFloat (articulationCountText (count)));
    const auto info = juce::jmax (countWidth + 2, 96);
    const auto stacked = available < widthOfToolbar + 8 + info;
    const auto titleWidth = stacked ? available : available - widthOfToolbar - 8;

    HeaderLayout layout;
    layout.title = { 16, 12, titleWidth, 30 };
    layout.count = { 16, 42, titleWidth, 20 };
    layout.toolbar = stacked ? juce::Rectangle<int> (16, 70, widthOfToolbar, 36)
                             : juce::Rectangle<int> (width - widthOfToolbar - 16, 19, widthOfToolbar, 36);
    layout.height = juce::jmax (62, layout.toolbar.getBottom()) + 12;
    return layout;
}

void ArticulationPanel::resized()
{
    const auto width = getWidth();
    const auto header = computeHeaderLayout (width, static_cast<int> (rows.size()), toolbarWidth());
    headerHeight = instrumentShown ? header.height : noHeaderHeight;
    nameLabel.setBounds (header.title);
    toolbar->setBounds (header.toolbar);
    toolbar->resized();

    const auto top = headerHeight;
    const auto room = juce::jmax (0, getHeight() - top);
    const auto footer = rows.empty() ? 8 : 32;
    viewport.setBounds (0, top, width, room - juce::jmin (room, footer));

    const auto rowWidth = juce::jmax (1, width - 32);
    visibleRows.clear();

    for (auto& row : rows)
        row->setVisible (false);

    auto y = rowGap;

    for (int i = 0; i < static_cast<int> (rows.size()); ++i)
    {
        auto& row = *rows[static_cast<size_t> (i)];

        if (auto* group = groupOf (i))
        {
            // Members are laid out with their group, at its first articulation.
            if (group->getFirstArticulation() != i)
                continue;

            const auto groupTop = y;

            if (group->isCollapsed())
            {
                y = groupTop + Group::headerHeight;
            }
            else
            {
                y = groupTop + Group::headerHeight + rowGap;

                for (const auto member : group->getArticulations())
                {
                    auto& memberRow = *rows[static_cast<size_t> (member)];
                    memberRow.setBounds (50, y, juce::jmax (1, rowWidth - 46), memberRowHeight);
                    memberRow.setVisible (true);
                    visibleRows.push_back (member);
                    y += memberRowHeight + rowGap;
                }
            }

            group->setBounds (16, groupTop, rowWidth, y - groupTop);
            y += rowGap;
            continue;
        }

        row.setBounds (16, y, rowWidth, rowHeight);
        row.setVisible (true);
        visibleRows.push_back (i);
        y += rowHeight + rowGap;
    }

    content.setBounds (content.getX(), content.getY(), juce::jmax (1, width - 12), juce::jmax (viewport.getHeight(), y));
}

void ArticulationPanel::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const juce::Rectangle<float> outline (0.5f, 0.5f, static_cast<float> (juce::jmax (0, width - 1)), static_cast<float> (juce::jmax (0, height - 1)));

    g.setColour (StudioColours::panelBackground);
    g.fillRoundedRectangle (outline, 4.0f);
    StudioControls::drawHeaderShape (g, { 0, 0, width, juce::jmax (0, headerHeight) }, 4.0f);
    g.setColour (StudioColours::outline);
    g.drawRoundedRectangle (outline, 4.0f, 1.0f);

    if (! instrumentShown)
    {
        g.setColour (StudioColours::textPrimary);
        g.setFont (getMonospacedFont (24.0f));
        g.drawText ("Articulations", juce::Rectangle<int> (16, 12, juce::jmax (0, width - 32), 30), juce::Justification::centredLeft, true);
    }
    else
    {
        const auto header = computeHeaderLayout (width, static_cast<int> (rows.size()), toolbarWidth());
        g.setColour (StudioColours::textDim);
        g.setFont (getMonospacedFont (16.0f));
        g.drawText (articulationCountText (static_cast<int> (rows.size())), header.count, juce::Justification::centredLeft, true);
    }

    if (rows.empty())
    {
        const auto list = viewport.getBounds();
        const auto x = list.getX() + 16;
        const auto y = list.getY() + 24;
        const auto textWidth = juce::jmax (0, list.getWidth() - 32);
        const auto room = juce::jmax (0, list.getHeight() - 48);
        const auto firstLine = juce::jmin (room, 30);

        g.setColour (StudioColours::textPrimary);
        g.setFont (getMonospacedFont (16.0f));
        g.drawText (instrumentShown ? "No articulations yet" : "Select an instrument", juce::Rectangle<int> (x, y, textWidth, firstLine), juce::Justification::centredLeft, true);

        g.setColour (StudioColours::textDim);
        g.setFont (getMonospacedFont (13.0f));
        g.drawFittedText (instrumentShown ? "Add a sound and choose what triggers it." : "Its articulations will appear here.",
                          juce::Rectangle<int> (x, y + firstLine, textWidth, juce::jmin (room - firstLine, 48)),
                          juce::Justification::topLeft,
                          2,
                          1.0f);
        return;
    }

    const auto footer = juce::jmin (height, 32);
    g.setColour (StudioColours::textDim);
    g.setFont (StudioControls::getLabelFont());
    g.drawText ("DOUBLE-CLICK TO EDIT  /  SPACE TO PREVIEW", juce::Rectangle<int> (16, height - footer, juce::jmax (0, width - 32), juce::jmax (0, footer)), juce::Justification::centredLeft, true);
}

bool ArticulationPanel::keyPressed (const juce::KeyPress& key)
{
    if (! hasKeyboardFocus (false) || ! instrumentShown || selectedArticulation < 0 || selectedArticulation >= static_cast<int> (entries.size()) || hasModifiers (key))
        return false;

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
    const auto text = nameLabel.getText();

    if (instrumentShown && text != instrumentName)
        if (auto callback = onInstrumentRenamed)
            callback (text);
}
