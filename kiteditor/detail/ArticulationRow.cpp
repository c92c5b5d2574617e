/*
 * Builds one articulation row from the panel's entry and turns its input into panel calls. Mapping
 * box edits go to rowMappingChanged, clicks and keys go to runAction, and the range strip and
 * upper-limit label go to controllerLimitMoved. setInGroup swaps which children show, while
 * setRange only stores the values painted in the caption. Each call carries the generation and
 * articulation index the row was built with. Calls that may refill the panel are followed by
 * SafePointer and isCurrent checks that read only locals.
 */
#include "kiteditor/detail/ArticulationRow.h"

#include "kiteditor/detail/MappingBoxes.h"
#include "kiteditor/detail/OutlineArea.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

namespace
{
    // A press must move more than this many pixels, by rounded distance, before the row starts a
    // drag.
    constexpr int rowDragThreshold = 5;

    using kiteditor::detail::atLeastEmpty;
} // namespace

// The entry's name, path, mapping and colour are copied, so later changes to the entry reach the
// row only through its setters.
ArticulationPanel::Row::Row (ArticulationPanel& owner, int articulationIndex, std::uint64_t panelGeneration, const Entry& entry, const std::vector<juce::String>& mappingChoices)
    : panel (&owner),
      articulation (articulationIndex),
      generation (panelGeneration),
      soundName (entry.soundName),
      soundPath (entry.soundPath),
      mapping (entry.mapping),
      colour (entry.colour),
      rangeStrip (articulationIndex)
{
    const auto suffix = juce::String (articulation);

    setComponentID ("kit-articulation-row-" + suffix);
    setName (soundName);
    updateTooltip();
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    mappingBox.setComponentID ("kit-articulation-mapping-" + suffix);
    mappingBox.setName ("Mapping for " + soundName);
    mappingBox.setTooltip ("Choose or type the articulation mapping that triggers this sound");
    kiteditor::detail::fillMappingBox (mappingBox, mappingChoices, mapping);
    mappingBox.onChange = [this]
    { mappingChanged(); };
    addAndMakeVisible (mappingBox);

    rangeStrip.setName ("Controller range for " + soundName);
    // Forwards which limit moved, its value and the commit flag unchanged, and drops them if the
    // panel is gone.
    rangeStrip.onChange = [this] (bool lowerLimit, int value, bool commit)
    {
        if (auto* owningPanel = panel.getComponent())
            owningPanel->controllerLimitMoved (generation, articulation, lowerLimit, value, commit);
    };
    // Added hidden; only setInGroup (true) shows the strip and the label.
    addChildComponent (rangeStrip);

    upperLimitLabel.setComponentID ("kit-articulation-range-value-" + suffix);
    upperLimitLabel.setName ("Upper controller limit for " + soundName);
    upperLimitLabel.setFont (getMonospacedFont (16.0f));
    upperLimitLabel.setJustificationType (juce::Justification::centredRight);
    upperLimitLabel.setColour (juce::Label::textColourId, StudioColours::textSecondary);
    upperLimitLabel.setColour (juce::Label::backgroundColourId, StudioColours::widgetBackground);
    upperLimitLabel.setColour (juce::Label::outlineColourId, StudioColours::outline);
    // Editing opens on a single or a double click. The false means that losing focus does not
    // discard the typed value.
    upperLimitLabel.setEditable (true, true, false);
    upperLimitLabel.onEditorShow = [this]
    { prepareUpperLimitEditor(); };
    upperLimitLabel.onTextChange = [this]
    { upperLimitEdited(); };
    addChildComponent (upperLimitLabel);
}

void ArticulationPanel::Row::updateTooltip()
{
    setTooltip (soundName + "\nDrag onto a sound to share its mapping; between rows to reorder; outside its group to ungroup; or onto another instrument to move. Double-click to edit.");
}

void ArticulationPanel::Row::setSoundName (juce::String name)
{
    soundName = std::move (name);
    setName (soundName);
    updateTooltip();
    mappingBox.setName ("Mapping for " + soundName);
    rangeStrip.setName ("Controller range for " + soundName);
    upperLimitLabel.setName ("Upper controller limit for " + soundName);
    repaint();
}

// Either the mapping box shows or the strip and label do, never both; resized lays out whichever
// is visible.
void ArticulationPanel::Row::setInGroup (bool shouldBeInGroup)
{
    inGroup = shouldBeInGroup;
    mappingBox.setVisible (! inGroup);
    rangeStrip.setVisible (inGroup);
    upperLimitLabel.setVisible (inGroup);
    resized();
    repaint();
}

// Only stores the values, with no repaint or layout, so they show at the row's next paint.
void ArticulationPanel::Row::setRange (int newLower, int newUpper, bool isFirstInGroup)
{
    lower = newLower;
    upper = newUpper;
    firstInGroup = isFirstInGroup;
}

void ArticulationPanel::Row::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

// dontSendNotification keeps mappingChanged from firing for a value that came from the panel.
void ArticulationPanel::Row::setMapping (juce::String newMapping)
{
    mapping = std::move (newMapping);
    mappingBox.setText (mapping, juce::dontSendNotification);
}

// Reports only when takeChangedMapping yields text, and does nothing if the panel is gone.
void ArticulationPanel::Row::mappingChanged()
{
    if (const auto text = kiteditor::detail::takeChangedMapping (mappingBox, mapping))
        if (auto* owningPanel = panel.getComponent())
            owningPanel->rowMappingChanged (generation, articulation, *text);
}

void ArticulationPanel::Row::prepareUpperLimitEditor()
{
    if (auto* editor = upperLimitLabel.getCurrentTextEditor())
    {
        // The editor accepts at most three digits and opens with the current upper limit fully
        // selected, so typing replaces it.
        editor->setInputRestrictions (3, "0123456789");
        editor->setText (juce::String (upper), false);
        editor->selectAll();
    }
}

void ArticulationPanel::Row::upperLimitEdited()
{
    // An empty or non-numeric edit asks for 0; the panel clamps whatever arrives.
    if (auto* owningPanel = panel.getComponent())
        owningPanel->controllerLimitMoved (generation, articulation, false, upperLimitLabel.getText().getIntValue(), true);
}

//==============================================================================
void ArticulationPanel::Row::resized()
{
    // Leaves a 14 px margin on each side. The second caption starts at y 56, inside the bottom of
    // the name area, which ends at 64.
    const auto available = juce::jmax (0, getWidth() - 28);
    captionArea = { 14, 10, available, 18 };
    nameArea = { 14, 32, available, 32 };
    secondCaptionArea = { 14, 56, available, 18 };

    if (inGroup)
    {
        // The label takes at most 58 px on the right and the strip takes the rest minus an 8 px
        // gap. At width 300, available is 272, the label sits at x 228 and the strip is 206 px
        // wide. jmin stops the gap from making the strip's width negative.
        const auto labelWidth = juce::jmin (available, 58);
        const auto stripWidth = available - labelWidth;
        upperLimitLabel.setBounds (14 + available - labelWidth, 78, labelWidth, 26);
        rangeStrip.setBounds (14, 78, stripWidth - juce::jmin (stripWidth, 8), 26);
    }
    else
    {
        mappingBox.setBounds (14, 78, available, 32);
    }
}

void ArticulationPanel::Row::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto box = atLeastEmpty (0.5f, 0.5f, width - 1.0f, height - 1.0f);

    // isMouseOver (true) also counts the children, so hovering the mapping box highlights the row;
    // mouseEnter and mouseExit repaint for this.
    g.setColour (selected || isMouseOver (true) ? StudioColours::highlightBackground : StudioColours::panelBackground);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (selected || hasKeyboardFocus (false) ? StudioColours::accent : StudioColours::outline);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // The colour stripe shows only outside a group.
    if (! inGroup && getHeight() - 16 > 0)
    {
        g.setColour (colour);
        g.fillRect (1, 8, 2, getHeight() - 16);
    }

    g.setColour (StudioColours::textCaption);
    g.setFont (StudioControls::getLabelFont());
    g.drawText ("SOUND", captionArea, juce::Justification::centredLeft, true);
    g.drawText (inGroup ? "CTRL RANGE" : "MAPPING", secondCaptionArea, juce::Justification::centredLeft, true);

    if (inGroup)
    {
        g.setFont (getMonospacedFont (13.0f));
        // Every row but the group's first gets a ">" prefix, so a first row reads "0 - 25%" and
        // the next reads ">25 - 50%".
        g.drawText ((firstInGroup ? "" : ">") + juce::String (lower) + " - " + juce::String (upper) + "%", secondCaptionArea, juce::Justification::centredRight, true);
    }

    // The name's glyphs start exactly at the top of the name area, whatever the font's
    // ascent, so that the caption above keeps its distance.
    juce::GlyphArrangement name;
    name.addCurtailedLineOfText (getMonospacedFont (16.0f),
                                 soundName.isEmpty() ? juce::String ("No sound assigned") : soundName,
                                 static_cast<float> (nameArea.getX()),
                                 0.0f,
                                 static_cast<float> (nameArea.getWidth()),
                                 true);
    // The line is laid out at baseline 0 and then shifted. If the glyphs' top is at -12 and
    // nameArea starts at 32, they move down by 44.
    const auto glyphBounds = name.getBoundingBox (0, -1, true);
    name.moveRangeOfGlyphs (0, -1, 0.0f, static_cast<float> (nameArea.getY()) - glyphBounds.getY());
    // The name is dimmed when the row has no sound path.
    g.setColour (soundPath.isNotEmpty() ? StudioColours::textPrimary : StudioColours::textDim);
    name.draw (g);
}

//==============================================================================
void ArticulationPanel::Row::mouseDown (const juce::MouseEvent& e)
{
    // Each press clears the previous drag. Only a left-only press on the row itself arms one, not
    // a press on a child control.
    dragStarted = false;
    dragArmed = e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && e.eventComponent == this;
}

void ArticulationPanel::Row::mouseDrag (const juce::MouseEvent& e)
{
    // Ignores drags after one has started, and drags that mouseDown did not arm.
    if (! dragArmed || dragStarted || ! e.mods.isLeftButtonDown())
        return;

    auto* owningPanel = panel.getComponent();

    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) <= rowDragThreshold
        || owningPanel == nullptr
        || ! owningPanel->isCurrent (generation, articulation)
        || ! owningPanel->onArticulationDragStarted)
        return;

    // Set first so that mouseUp treats the gesture as a drag and runs no click action.
    dragStarted = true;
    grabKeyboardFocus();

    // Selecting may refill the panel; the drag starts only from a row that is still shown.
    juce::Component::SafePointer<Row> safeThis (this);
    const auto rowGeneration = generation;
    const auto index = articulation;
    owningPanel->runAction (rowGeneration, index, Action::select);

    // These checks read only locals and safe pointers, because the select action may have deleted
    // this row.
    if (safeThis == nullptr || panel == nullptr || ! panel->isCurrent (rowGeneration, index))
        return;

    // The callback is copied before it is called.
    if (auto callback = panel->onArticulationDragStarted)
        callback (index, *this, e);
}

void ArticulationPanel::Row::mouseUp (const juce::MouseEvent& e)
{
    // Click actions run only for a press that was not dragged.
    if (dragStarted || e.mouseWasDraggedSinceMouseDown())
        return;

    grabKeyboardFocus();

    auto* owningPanel = panel.getComponent();
    if (owningPanel == nullptr)
        return;

    auto action = Action::select;

    // A left double click opens the sound editor, while a single click or any right click selects.
    // The first click of a double click has already selected the row.
    if (! e.mods.isRightButtonDown() && e.getNumberOfClicks() > 1)
        action = Action::openSoundEditor;

    owningPanel->runAction (generation, articulation, action);
}

bool ArticulationPanel::Row::keyPressed (const juce::KeyPress& key)
{
    auto* owningPanel = panel.getComponent();

    // Keys count only while the row itself has focus, with no modifier held, and while the panel
    // still exists.
    if (! hasKeyboardFocus (false) || key.getModifiers().isAnyModifierKeyDown() || owningPanel == nullptr)
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::spaceKey)
        owningPanel->runAction (generation, articulation, Action::preview);
    else if (code == juce::KeyPress::returnKey)
        owningPanel->runAction (generation, articulation, Action::openSoundEditor);
    else if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        owningPanel->runAction (generation, articulation, Action::remove);
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto& visible = owningPanel->visibleRows;
        const auto found = std::find (visible.begin(), visible.end(), articulation);

        if (found == visible.end())
            return false;

        // The neighbour is clamped to the visible list. With visible rows {4, 7, 9}, down from 7
        // targets 9, and down from 9 targets 9 again.
        const auto position = static_cast<int> (found - visible.begin()) + (code == juce::KeyPress::upKey ? -1 : 1);
        const auto target = visible[static_cast<size_t> (juce::jlimit (0, static_cast<int> (visible.size()) - 1, position))];

        // The selection may refill the panel and delete this row: only locals from here on.
        juce::Component::SafePointer<ArticulationPanel> safePanel (owningPanel);
        const auto rowGeneration = generation;
        owningPanel->runAction (rowGeneration, target, Action::select);

        // Focus moves only if the target row is still current and exists after the selection.
        if (safePanel != nullptr && safePanel->isCurrent (rowGeneration, target))
            if (auto* targetRow = safePanel->rowComponent (target))
                targetRow->grabKeyboardFocus();
    }
    else
        return false;

    // Every handled key is consumed, including an up or down press that stays on the same row.
    return true;
}

// Repaints so the hover highlight follows the pointer; the focus handlers below do the same for
// the focus outline.
void ArticulationPanel::Row::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ArticulationPanel::Row::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ArticulationPanel::Row::focusGained (FocusChangeType)
{
    repaint();
}

void ArticulationPanel::Row::focusLost (FocusChangeType)
{
    repaint();
}
