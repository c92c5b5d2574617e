/*
 * Draws the articulation toolbar's icon buttons as vector paths and lays them out left to right.
 * iconPath gives each icon's outline in a 20 by 20 box. paintButton centres that outline, fills it
 * for play and strokes it for every other icon, and picks the background, outline and focus marks
 * from the toggle, enabled, hover and down states. Only the link button toggles when clicked.
 * resized packs the visible buttons in a fixed order at a fixed width, skipping hidden ones.
 */
#include "kiteditor/detail/ArticulationToolbar.h"

#include "ui/style/StudioColours.h"

#include <optional>

namespace
{
    using Icon = ArticulationPanel::Toolbar::IconButton::Icon;

    // Matches the 20 by 20 box that iconPath draws in; paintButton uses it to centre the icon.
    constexpr float iconSize = 20.0f;
    constexpr int buttonWidth = 32;

    // A rounded rectangle centred on the point, with a corner radius of half its thickness so the
    // ends are semicircles, turned 45 degrees about its own centre.
    juce::Path capsule (float centreX, float centreY, float length, float thickness)
    {
        juce::Path loop;
        loop.addRoundedRectangle (centreX - length / 2.0f, centreY - thickness / 2.0f, length, thickness, thickness / 2.0f);
        loop.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f, centreX, centreY));
        return loop;
    }

    /** The outline of an icon inside a 20 by 20 box at the origin. */
    juce::Path iconPath (Icon icon)
    {
        juce::Path path;

        // There is no default case, so an Icon value not listed here gives an empty path.
        switch (icon)
        {
            case Icon::add:
                path.startNewSubPath (10.0f, 3.0f);
                path.lineTo (10.0f, 17.0f);
                path.startNewSubPath (3.0f, 10.0f);
                path.lineTo (17.0f, 10.0f);
                break;

            // The only closed shape that paintButton fills rather than strokes.
            case Icon::play:
                path.addTriangle (6.0f, 4.0f, 16.0f, 10.0f, 6.0f, 16.0f);
                break;

            case Icon::openEditor:
                // A waveform of three bars, and a pencil from its tip at the lower left.
                path.startNewSubPath (2.5f, 8.0f);
                path.lineTo (2.5f, 12.0f);
                path.startNewSubPath (5.0f, 5.0f);
                path.lineTo (5.0f, 15.0f);
                path.startNewSubPath (7.5f, 7.5f);
                path.lineTo (7.5f, 12.5f);
                path.startNewSubPath (9.0f, 17.0f);
                path.lineTo (10.4f, 13.4f);
                path.lineTo (15.4f, 8.4f);
                path.lineTo (17.6f, 10.6f);
                path.lineTo (12.6f, 15.6f);
                path.closeSubPath();
                path.startNewSubPath (10.4f, 13.4f);
                path.lineTo (12.6f, 15.6f);
                break;

            // Two 10 by 5 capsules centred on the same diagonal overlap in the middle like chain
            // links.
            case Icon::link:
                path.addPath (capsule (7.3f, 12.7f, 10.0f, 5.0f));
                path.addPath (capsule (12.7f, 7.3f, 10.0f, 5.0f));
                break;

            case Icon::remove:
                path.startNewSubPath (4.0f, 4.0f);
                path.lineTo (16.0f, 16.0f);
                path.startNewSubPath (16.0f, 4.0f);
                path.lineTo (4.0f, 16.0f);
                break;
        }

        return path;
    }
} // namespace

// The name serves as the button's name, text and tooltip.
ArticulationPanel::Toolbar::IconButton::IconButton (juce::String name, juce::String id, Icon iconToShow)
    : juce::Button (name),
      icon (iconToShow)
{
    setButtonText (name);
    setTooltip (name);
    setComponentID (id);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ArticulationPanel::Toolbar::IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Inset by 1 px on each side, and never negative.
    const juce::Rectangle<float> area (1.0f, 1.0f, static_cast<float> (juce::jmax (0, width - 2)), static_cast<float> (juce::jmax (0, height - 2)));
    const auto toggledOn = getToggleState();
    const auto enabled = isEnabled();

    std::optional<juce::Colour> background;

    // A toggled-on button keeps its background even when disabled; otherwise the down state wins
    // over hover, and an idle button draws none.
    if (toggledOn)
        background = StudioColours::widgetBackground;
    else if (enabled && shouldDrawButtonAsDown)
        background = StudioColours::widgetBackground;
    else if (enabled && shouldDrawButtonAsHighlighted)
        background = StudioColours::highlightBackground;

    if (background.has_value())
    {
        g.setColour (*background);
        g.fillRoundedRectangle (area, 4.0f);
    }

    const auto focused = hasKeyboardFocus (false);

    // Toggling buttons show focus as an underline below, so the accent outline marks focus only on
    // buttons that don't toggle.
    if (toggledOn || (focused && ! getClickingTogglesState()))
    {
        g.setColour (StudioColours::accent);
        g.drawRoundedRectangle (area, 4.0f, 1.0f);
    }

    // The underline is inset 9 px on each side, 4 px above the bottom, and drawn only when the
    // button is wider than 18 px.
    if (focused && getClickingTogglesState() && width - 9 > 9)
    {
        g.setColour (StudioColours::textDim);
        g.fillRect (9, height - 4, width - 18, 1);
    }

    // Disabled buttons keep the hover or toggled colour choice but at 40 % of its alpha.
    auto colour = shouldDrawButtonAsHighlighted || toggledOn ? StudioColours::textPrimary : StudioColours::textDim;
    if (! enabled)
        colour = colour.withMultipliedAlpha (0.4f);

    auto path = iconPath (icon);
    // Centres the 20 px box, so a 32 by 28 button offsets the path by (6, 4).
    path.applyTransform (juce::AffineTransform::translation ((static_cast<float> (width) - iconSize) / 2.0f, (static_cast<float> (height) - iconSize) / 2.0f));
    g.setColour (colour);

    // Stroked icons use 1.6 px lines with curved joins and rounded ends.
    if (icon == Icon::play)
        g.fillPath (path);
    else
        g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
ArticulationPanel::Toolbar::Toolbar()
    : addButton ("Add articulation", "kit-add-articulation", IconButton::Icon::add),
      previewButton ("Preview selected articulation", "kit-selected-articulation-play", IconButton::Icon::play),
      openButton ("Open sound editor", "kit-selected-articulation-open", IconButton::Icon::openEditor),
      linkButton ("Link CTRL ranges", "kit-link-ctrl-ranges", IconButton::Icon::link),
      removeButton ("Remove articulation", "kit-selected-articulation-remove", IconButton::Icon::remove)
{
    setComponentID ("kit-articulation-toolbar");
    setName ("Articulation toolbar");

    // Only the link button flips its toggle state when clicked, which paintButton shows with the
    // accent outline.
    linkButton.setClickingTogglesState (true);

    for (auto* button : { &addButton, &previewButton, &openButton, &linkButton, &removeButton })
        addAndMakeVisible (button);
}

void ArticulationPanel::Toolbar::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (0.5f, 0.5f, static_cast<float> (juce::jmax (0, getWidth() - 1)), static_cast<float> (juce::jmax (0, getHeight() - 1)));
    g.setColour (StudioColours::panelBackground);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (StudioColours::outline);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void ArticulationPanel::Toolbar::resized()
{
    // Buttons start 2 px in and share the width inside 2 px margins. At width 100, 96 px remain,
    // so the first three visible buttons get 32 px each and any after them get 0.
    auto x = 2;
    auto left = juce::jmax (0, getWidth() - 4);

    for (auto* button : { &addButton, &previewButton, &openButton, &linkButton, &removeButton })
    {
        // Hidden buttons are skipped and take no room.
        if (! button->isVisible())
            continue;

        const auto width = juce::jmin (left, buttonWidth);
        button->setBounds (x, 2, width, juce::jmax (0, getHeight() - 4));
        x += width;
        left -= width;
    }
}
