/*
 * Builds the box for articulations that share one mapping and forwards its input to the owning
 * panel. The constructor copies the mapping, key and colour from the panel's entry for the first
 * member, then wires a collapse button and a shared mapping box. Clicks, mapping edits and header
 * drags become panel calls. Each call carries the generation captured at construction plus the
 * first articulation, and after any call that may rebuild the panel the code checks safe pointers
 * and isCurrent before touching the group again.
 */
#include "kiteditor/detail/ArticulationGroup.h"

#include "kiteditor/detail/MappingBoxes.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"
#include "ui/style/StudioFonts.h"

namespace
{
    // A header press must move more than this many pixels, by rounded distance, before it starts a
    // group drag.
    constexpr int groupDragThreshold = 5;
    // The snapshot is taken at twice the size, and the ScaledImage passed on records that factor
    // so the drag still shows at header size.
    constexpr float dragImageScale = 2.0f;
    constexpr float dragImageAlpha = 0.6f;
} // namespace

// Needs a non-empty member list whose indices are all valid in owner.entries; the jassert checks
// only emptiness, and only in debug builds. The generation is the panel's at the moment of
// construction, so a later refill makes this group stale.
ArticulationPanel::Group::Group (ArticulationPanel& owner, std::vector<int> memberArticulations, const std::vector<juce::String>& mappingChoices)
    : articulations (std::move (memberArticulations)),
      panel (&owner),
      generation (owner.generation)
{
    jassert (! articulations.empty());
    const auto& first = owner.entries[static_cast<size_t> (articulations.front())];
    mapping = first.mapping;
    mappingKey = entryMappingKey (first);
    colour = first.colour;

    // Every ID is built from the first member, so a group whose first articulation is 3 gets
    // "kit-articulation-group-3".
    const auto suffix = juce::String (articulations.front());
    setComponentID ("kit-articulation-group-" + suffix);
    setName ("Shared mapping: " + displayMapping());
    setWantsKeyboardFocus (true);

    collapseButton.setButtonText ("v");
    collapseButton.setComponentID ("kit-articulation-group-collapse-" + suffix);
    collapseButton.setTooltip ("Collapse or expand these articulation sounds");
    collapseButton.setName ("Collapse " + displayMapping());
    // The lambdas capture this, and the controls they live on are members that are destroyed with
    // the group.
    collapseButton.onClick = [this]
    { toggleCollapsed(); };
    addAndMakeVisible (collapseButton);

    mappingBox.setComponentID ("kit-articulation-group-mapping-" + suffix);
    mappingBox.setName ("Shared mapping for " + displayMapping());
    mappingBox.setTooltip ("This articulation mapping triggers every sound in this group, according to its controller range");
    kiteditor::detail::fillMappingBox (mappingBox, mappingChoices, mapping);
    mappingBox.onChange = [this]
    { mappingChanged(); };
    addAndMakeVisible (mappingBox);

    // A press on the shared mapping box selects the group too.
    mappingBox.addMouseListener (this, true);
}

ArticulationPanel::Group::~Group()
{
    // Takes back the listener added in the constructor before the members are torn down.
    mappingBox.removeMouseListener (this);
}

juce::String ArticulationPanel::Group::displayMapping() const
{
    return mapping.isEmpty() ? juce::String ("Unmapped") : mapping;
}

bool ArticulationPanel::Group::contains (int articulation) const
{
    return std::find (articulations.begin(), articulations.end(), articulation) != articulations.end();
}

// dontSendNotification keeps onChange and mappingChanged from firing, so the new value is not
// reported back to the panel. The collapse button's name is refreshed only by the next resized.
void ArticulationPanel::Group::setMapping (juce::String newMapping)
{
    mapping = std::move (newMapping);
    mappingBox.setText (mapping, juce::dontSendNotification);
    setName ("Shared mapping: " + displayMapping());
    mappingBox.setName ("Shared mapping for " + displayMapping());
}

// resized is called because it also swaps the collapse glyph and the button's accessible name.
void ArticulationPanel::Group::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    resized();
    repaint();
}

void ArticulationPanel::Group::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void ArticulationPanel::Group::mappingChanged()
{
    // Reports only when takeChangedMapping yields text, and drops the edit if the panel is gone.
    // The group is named to the panel by its first articulation.
    if (const auto text = kiteditor::detail::takeChangedMapping (mappingBox, mapping))
        if (auto* owningPanel = panel.getComponent())
            owningPanel->rowMappingChanged (generation, getFirstArticulation(), *text);
}

void ArticulationPanel::Group::toggleCollapsed()
{
    // Everything used after groupClicked is copied first, because that call may refill the panel
    // and delete this group. The toggle uses the state from before the click.
    const auto wasCollapsed = collapsed;
    const auto first = getFirstArticulation();
    const auto groupGeneration = generation;
    juce::Component::SafePointer<Group> safeThis (this);

    if (auto* owningPanel = panel.getComponent())
        owningPanel->groupClicked (groupGeneration, first);

    if (safeThis == nullptr || panel == nullptr || ! panel->isCurrent (groupGeneration, first))
        return;

    setCollapsed (! wasCollapsed);
    // The panel lays out again so it can place the member rows for the new collapsed state.
    panel->resized();
}

//==============================================================================
void ArticulationPanel::Group::resized()
{
    // The glyph is ">" while collapsed and "v" while expanded; both controls sit at fixed
    // positions in the header.
    collapseButton.setButtonText (collapsed ? ">" : "v");
    collapseButton.setName ((collapsed ? "Expand " : "Collapse ") + displayMapping());
    collapseButton.setBounds (10, 34, 24, 32);
    // jmax keeps the box at least 1 px wide, so a 40 px wide group still gets a 1 px box.
    mappingBox.setBounds (40, 34, juce::jmax (1, getWidth() - 54), 32);
}

void ArticulationPanel::Group::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The half-pixel inset puts the 1 px outline on pixel centres, and jmax keeps the rectangle
    // empty rather than negative at tiny sizes.
    const juce::Rectangle<float> box (0.5f, 0.5f, static_cast<float> (juce::jmax (0, width - 1)), static_cast<float> (juce::jmax (0, height - 1)));

    g.setColour (StudioColours::panelBackground);
    g.fillRoundedRectangle (box, 4.0f);
    StudioControls::drawHeaderShape (g, { 0, 0, width, headerHeight }, 4.0f);
    g.setColour (selected ? StudioColours::accent : StudioColours::outline);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // The colour stripe runs along the left edge, 8 px short of the top and bottom, and only when
    // the group is taller than 16 px.
    if (height - 16 > 0)
    {
        g.setColour (colour);
        g.fillRect (1, 8, 2, height - 16);
    }

    // The caption is clipped 86 px short of the count so the two don't overlap. At width 300,
    // textWidth is 220, the caption gets 134 px and the count is right-aligned in 220 px starting
    // at x 40.
    const auto textWidth = juce::jmax (0, width - 80);
    g.setColour (StudioColours::textCaption);
    g.setFont (StudioControls::getLabelFont());
    g.drawText ("SHARED MAPPING", juce::Rectangle<int> (40, 12, juce::jmax (0, textWidth - 86), 18), juce::Justification::centredLeft, true);
    g.setFont (getMonospacedFont (13.0f));
    g.drawText (juce::String (static_cast<int> (articulations.size())) + " sounds", juce::Rectangle<int> (40, 12, textWidth, 18), juce::Justification::centredRight, true);

    // The line that ties the expanded members to the header.
    if (! collapsed && height - 8 > headerHeight)
    {
        // The line drops from the header at the collapse button's centre x, which is 22, to 8 px
        // above the bottom.
        g.setColour (StudioColours::hoverOutline);
        g.fillRect (collapseButton.getBounds().getCentreX(), headerHeight, 1, height - 8 - headerHeight);
    }
}

//==============================================================================
void ArticulationPanel::Group::mouseDown (const juce::MouseEvent& e)
{
    // onBox is false for presses forwarded from the mapping box. A drag is armed only by a
    // left-only press on the group itself, within the header.
    const auto onBox = e.eventComponent == this;
    dragStarted = false;
    dragArmed = e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && onBox && e.y < headerHeight;

    // Presses with neither left nor right button stop here, after the drag has been disarmed.
    if (! e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
        return;

    if (onBox)
        grabKeyboardFocus();

    // A stale group, one from an older generation, does not report clicks.
    if (panel != nullptr && panel->isCurrent (generation, getFirstArticulation()))
        panel->groupClicked (generation, getFirstArticulation());
}

void ArticulationPanel::Group::mouseDrag (const juce::MouseEvent& e)
{
    // Ignores drags after one has started, drags from the mapping box, and anything not armed by
    // mouseDown.
    if (! dragArmed || dragStarted || e.eventComponent != this || ! e.mods.isLeftButtonDown())
        return;

    // Compares the rounded distance, so a move of 5.4 px does not start a drag and a move of 5.6
    // px, which rounds to 6, does.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) <= groupDragThreshold
        || panel == nullptr
        || ! panel->isCurrent (generation, getFirstArticulation())
        || ! panel->onGroupDragStarted)
        return;

    // Set before the callback runs, so the further drag events of this gesture do not start a
    // second drag.
    dragStarted = true;

    // The header, as the drag shows it under the pointer: at twice the size for sharp
    // edges on dense screens, and faded.
    auto image = createComponentSnapshot ({ 0, 0, getWidth(), headerHeight }, true, dragImageScale)
                     .convertedToFormat (juce::Image::ARGB);
    // Fades the snapshot to 60 % opacity.
    image.multiplyAllAlphas (dragImageAlpha);

    // The callback is copied before it is called, so the call does not run through the panel's
    // member.
    if (auto callback = panel->onGroupDragStarted)
        callback (getFirstArticulation(), *this, e, juce::ScaledImage (image, dragImageScale));
}
