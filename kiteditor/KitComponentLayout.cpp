// KitComponent: layout, painting, keys, and the divider between the pads and the panel.

#include "kiteditor/KitComponent.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <cmath>

namespace
{
    // The outer border kept clear on all four sides.
    constexpr int margin = 16;
    constexpr int headerHeight = 64;
    constexpr int titleOffset = 20;
    constexpr int titleHeight = 30;
    constexpr int pictureButtonWidth = 104;
    constexpr int titleGap = 8;
    constexpr int contentGap = 16;
    constexpr int hintBandHeight = 32;
    constexpr int hintMinimumWidth = 480;
    constexpr int dividerWidth = 16;
    constexpr int minimumPadsWidth = 260;
    constexpr int minimumPanelWidth = 320;
    constexpr int scrollBarThickness = 12;
    constexpr float kitPictureOpacity = 0.18f;

    /** The widths the pads and the panel share: the inner width less the divider. */
    int sharedWidth (int viewWidth)
    {
        // The result is clamped at 0, so a very narrow view never gives a negative width.
        return juce::jmax (viewWidth - 2 * margin - dividerWidth, 0);
    }
} // namespace

//==============================================================================
void KitComponent::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 2 * margin, 0);
    const auto innerHeight = juce::jmax (getHeight() - 2 * margin, 0);

    // The header, and the gap that follows it, shrink when the component is shorter than they are.
    const auto header = juce::jmin (innerHeight, headerHeight);
    auto rest = innerHeight - header;
    const auto titleY = margin + juce::jmin (header, titleOffset);

    const auto pictureWidth = juce::jmin (innerWidth, pictureButtonWidth);
    pictureButton.setBounds (margin + innerWidth - pictureWidth, titleY, pictureWidth, titleHeight);

    const auto titleRoom = innerWidth - pictureWidth;
    // The gap between the title and the picture button is taken only as far as the room allows.
    kitTitle.setBounds (margin, titleY, titleRoom - juce::jmin (titleRoom, titleGap), titleHeight);

    const auto gap = juce::jmin (rest, contentGap);
    const auto contentY = margin + header + gap;
    rest -= gap;

    // The hint band is reserved at the same width threshold at which paint draws it.
    const auto footer = getWidth() >= hintMinimumWidth ? hintBandHeight : 0;
    const auto contentHeight = rest - juce::jmin (footer, rest);

    const auto available = sharedWidth (getWidth());
    // The pads get at least half of the available width, up to 260. For example, with 1000
    // available the panel can range from 320 to 740.
    const auto minimumPads = juce::jmin (available / 2, minimumPadsWidth);
    const auto maximumPanel = available - minimumPads;
    const auto minimumPanel = juce::jmin (maximumPanel, minimumPanelWidth);

    // The nearest integer, halves to even, as the default rounding mode gives it.
    auto panelWidth = static_cast<int> (std::nearbyint (available * articulationPanelShare));
    // With a share of 0.4 and 1000 available the panel is 400, which is within 320..740. It is
    // then capped to the inner width.
    panelWidth = panelWidth < minimumPanel ? minimumPanel : juce::jmin (panelWidth, maximumPanel);
    panelWidth = juce::jmin (panelWidth, innerWidth);

    articulationPanel.setBounds (margin + innerWidth - panelWidth, contentY, panelWidth, contentHeight);

    auto padsWidth = innerWidth - panelWidth;
    const auto barWidth = juce::jmin (dividerWidth, padsWidth);
    // The divider is carved from the pads' side, so the panel keeps its computed width.
    divider.setBounds (margin + padsWidth - barWidth, contentY, barWidth, contentHeight);
    padsWidth -= barWidth;

    padViewport.setBounds (margin, contentY, padsWidth, contentHeight);

    // The scroll bar's thickness is kept free so that a vertical scroll bar does not cover cards.
    const auto gridWidth = juce::jmax (padsWidth - scrollBarThickness, 1);
    const auto padCount = static_cast<int> (pads.size());
    const auto columns = columnsForWidth (gridWidth);
    // For example, 8 pads in 4 columns give (8+4)/4 = 3 rows, because the add card wraps onto a
    // new row.
    const auto rows = (padCount + columns) / columns; // the add card takes a cell too
    // A card is never taller than the visible content height.
    cardHeight = juce::jmin (cardHeightForWidth (cardWidthFor (gridWidth, columns)), juce::jmax (contentHeight, 1));

    // The grid fills at least the visible height. A taller grid scrolls.
    padContent.setSize (gridWidth, juce::jmax (contentHeight, rows * (cardHeight + cardGap) - cardGap));

    for (int i = 0; i < padCount; ++i)
    {
        auto& pad = *pads[static_cast<size_t> (i)];
        pad.setPadNumber (i + 1);
        pad.setBounds (padBounds (i));
    }

    addButton.setBounds (padBounds (padCount));
}

void KitComponent::paint (juce::Graphics& g)
{
    g.fillAll (StudioColours::windowBackground);

    if (kitPicture.isValid())
    {
        // The kit picture is drawn faintly behind everything, cropped to fill the whole component.
        g.setOpacity (kitPictureOpacity);
        g.drawImage (kitPicture, getLocalBounds().toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        g.setOpacity (1.0f);
    }

    const auto innerWidth = juce::jmax (getWidth() - 2 * margin, 0);
    const auto innerHeight = juce::jmax (getHeight() - 2 * margin, 0);
    const auto count = static_cast<int> (pads.size());

    g.setColour (StudioColours::textDim);
    g.setFont (StudioControls::getLabelFont());
    g.drawText ("KIT", margin, margin, innerWidth, 16, juce::Justification::centredLeft, true);
    // The count is right-aligned in the same 16-pixel band as the "KIT" label.
    g.drawText (juce::String (count) + (count == 1 ? " INSTRUMENT" : " INSTRUMENTS"), margin, margin, innerWidth, 16, juce::Justification::centredRight, true);

    if (innerWidth > 0)
    {
        g.setColour (StudioColours::hoverOutline);
        g.fillRect (margin, margin + headerHeight - 1, innerWidth, 1);
    }

    if (getWidth() >= hintMinimumWidth)
    {
        g.setColour (StudioColours::textDim);
        g.drawText ("CLICK AN INSTRUMENT TO VIEW ITS ARTICULATIONS  /  SPACE TO PREVIEW",
                    margin,
                    margin + innerHeight - 24,
                    innerWidth,
                    24,
                    juce::Justification::centredLeft,
                    true);
    }
}

bool KitComponent::keyPressed (const juce::KeyPress& key)
{
    // A key whose step failed counts as handled.
    auto handled = true;
    runAtEdge ("kit view key", "Cannot change kit", [&]
               { handled = handleKey (key); });
    return handled;
}

bool KitComponent::handleKey (const juce::KeyPress& key)
{
    // The panel's own keys (Space to preview an articulation, Delete to remove one) stay
    // with the panel.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && (focused == &articulationPanel || articulationPanel.isParentOf (focused)))
        return false;

    const auto code = key.getKeyCode();
    const auto modifiers = key.getModifiers();

    // Delete or Backspace removes sounds only while the kit title is not being edited. Otherwise
    // the key goes to the text editor.
    if ((code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
        return kitTitle.getCurrentTextEditor() == nullptr && confirmRemoveSelectedSounds();

    if (moveSelectionByKey (key))
        return true;

    // Space is always consumed, even when no preview listener is set.
    if (key.getTextCharacter() == ' ')
    {
        if (onPreviewRequested)
            onPreviewRequested();

        return true;
    }

    return false;
}

void KitComponent::dividerDragged (int x)
{
    // This is the inverse of resized: the divider's x fixes the pads' width, and the panel's share
    // is what is left. For example, with shared 1184 and pads at 400, the share is about 0.662.
    const auto shared = juce::jmax (getWidth() - 2 * margin - dividerWidth, 1);
    const auto minimumPads = juce::jmin (shared / 2, minimumPadsWidth);
    // The pads may grow only until the panel is down to 320, or to whatever is left beyond the
    // pads' minimum.
    const auto maximumPads = shared - juce::jmin (shared - minimumPads, minimumPanelWidth);
    const auto padsWidth = x - margin < minimumPads ? minimumPads : juce::jmin (x - margin, maximumPads);

    articulationPanelShare = 1.0 - static_cast<double> (padsWidth) / static_cast<double> (shared);
    resized();
}

//==============================================================================
bool KitComponent::PadViewport::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto modifiers = key.getModifiers();
    const auto arrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                       || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;

    // Plain arrows move the kit view's selection; with a modifier they scroll as usual.
    if (arrow && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
        return false;

    // A modified arrow or any other key goes to the standard viewport handling.
    return juce::Viewport::keyPressed (key);
}

//==============================================================================
void KitComponent::PanelDivider::mouseDown (const juce::MouseEvent&)
{
    // The divider's position in its parent is recorded, so the drag is measured from where it
    // started.
    dragStartX = getX();
}

void KitComponent::PanelDivider::mouseDrag (const juce::MouseEvent& event)
{
    // The new x is the starting x plus the mouse travel since the press, so the grip stays under
    // the pointer.
    if (onDrag)
        onDrag (dragStartX + juce::roundToInt (event.position.x - event.mouseDownPosition.x));
}

void KitComponent::PanelDivider::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    if (getHeight() > 0)
    {
        g.setColour (StudioColours::hoverOutline);
        // A one-pixel line down the middle separates the pads from the panel.
        g.fillRect (juce::Rectangle<float> (width / 2.0f, 0.0f, 1.0f, height));
    }

    g.setColour (StudioColours::textDim);
    // A 3-by-36 grip is drawn centred on the divider.
    g.fillRoundedRectangle (width * 0.5f - 1.5f, height * 0.5f - 18.0f, 3.0f, 36.0f, 1.5f);
}
