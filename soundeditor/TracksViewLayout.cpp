// TracksViewComponent: layout, painting and the height drag of the track rows.

#include "soundeditor/TrackHeights.h"
#include "soundeditor/TracksViewComponent.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
    // Pixel sizes of the bands that resized() stacks from the top: header, ruler, track rows,
    // scroll row, bottom panel and footer. On a short page each band gets only what is left.
    constexpr int tracksHeaderHeight = 40;
    constexpr int footerHeight = 26;
    constexpr int bottomPanelHeight = 220;
    constexpr int rulerHeight = 30;
    constexpr int scrollRowHeight = 16;
    constexpr int progressBandHeight = 16;
    constexpr int scrollBarThickness = 12;
    // Below this page width only the preview hint is drawn, so the two footer hints cannot run
    // into each other.
    constexpr int bothHintsMinimumWidth = 640;
    constexpr float kitButtonFontHeight = 20.0f;

    // Rounds up so that a label sized with this width does not clip its last glyph.
    int textWidth (const juce::Font& font, const juce::String& text)
    {
        return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
    }
} // namespace

void TracksViewComponent::KitBackButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The background shows only when hovered, pressed or focused; passing true also counts focus
    // held by a child.
    if (highlighted || down || hasKeyboardFocus (true))
    {
        g.setColour (StudioColours::panelBackground);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }

    const auto font = getMonospacedFont (kitButtonFontHeight);
    // Insets the caption 4 pixels on each side and 1 above and below, clamped so a tiny button
    // gives an empty area rather than a negative one.
    auto area = juce::Rectangle<int> (4, 1, std::max (getWidth() - 8, 0), std::max (getHeight() - 2, 0)).toFloat();
    auto caption = getButtonText();
    g.setColour (StudioColours::textPrimary);

    // The embedded typeface has no arrows, and this framework version draws a missing
    // glyph as a box instead of falling back: the arrow is drawn in its place.
    if (const auto arrow = juce::String::fromUTF8 ("\xe2\x86\x90 "); caption.startsWith (arrow))
    {
        // The cell is as wide as the prefix would be in this font. Taking it from the area makes
        // the rest of the caption start just after the drawn arrow.
        const auto cell = area.removeFromLeft (std::min (font.getStringWidthFloat (arrow), area.getWidth()));
        // The arrow is 45% of the font height long, and its head strokes reach back 45% of that
        // length.
        const auto size = font.getHeight() * 0.45f;
        const auto y = area.getCentreY();
        const auto left = cell.getX() + 1.0f;
        const auto right = std::min (left + size, cell.getRight());

        juce::Path shape;
        shape.startNewSubPath (right, y);
        shape.lineTo (left, y);
        shape.startNewSubPath (left + size * 0.45f, y - size * 0.45f);
        shape.lineTo (left, y);
        shape.lineTo (left + size * 0.45f, y + size * 0.45f);
        g.strokePath (shape, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Drops the prefix so drawText does not draw the box for the missing glyph.
        caption = caption.substring (arrow.length());
    }

    g.setFont (font);
    g.drawText (caption, area, juce::Justification::centredLeft, true);
}

juce::Rectangle<int> TracksViewComponent::getScrollRowBounds() const
{
    // scrollRowArea is in page coordinates; adding the page's position converts it for the parent.
    return scrollRowArea + getPosition();
}

void TracksViewComponent::layoutHeader()
{
    const auto width = getWidth();
    const auto innerWidth = std::max (width - 24, 0);
    // A 6-pixel margin above and below: a full 40-pixel header leaves 28 pixels for the labels.
    const auto innerHeight = std::max (std::min (getHeight(), tracksHeaderHeight) - 12, 0);

    kitBackButton.setVisible (returnToKitShown);
    // Measured in the same font paintButton uses, plus 8 for its 4-pixel side insets.
    const auto buttonWidth = returnToKitShown ? textWidth (getMonospacedFont (kitButtonFontHeight), kitBackButton.getButtonText()) + 8 : 0;
    const auto countsWidth = textWidth (countsLabel.getFont(), countsLabel.getText()) + 2;
    // Both side columns get the same width so the title can stay centred. With an inner width of
    // 600, a 150-pixel button and 90-pixel counts, side is 150, and the counts label sits
    // right-aligned at x 522.
    const auto side = std::min (std::max (buttonWidth, countsWidth), innerWidth / 3);

    kitBackButton.setBounds (12, 6, std::max (std::min (side, buttonWidth), 0), innerHeight);

    const auto counts = std::min (side, countsWidth);
    countsLabel.setBounds (12 + innerWidth - counts, 6, counts, innerHeight);

    // The title stays centred between equal side columns.
    const auto title = std::max (innerWidth - (2 * side + 32), 0);
    // Continuing the example, title = 600 − 332 = 268 at x 178. That leaves a 16-pixel gap to each
    // side column.
    titleLabel.setBounds (12 + (innerWidth - title) / 2, 6, title, innerHeight);
}

void TracksViewComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // Bands are taken in a fixed order, each from what remains, so on a short page the later bands
    // shrink to zero first.
    const auto header = std::min (height, tracksHeaderHeight);
    auto rest = height - header;
    layoutHeader();

    const auto footer = std::min (rest, footerHeight);
    rest -= footer;
    footerArea = { 12, header + rest, std::max (width - 24, 0), footer };

    // A running job's bar covers the key hints while it lasts.
    const auto band = std::min (footer, progressBandHeight);
    // Centres the band in the footer: a 26-pixel footer with a 16-pixel band puts it 5 pixels
    // down.
    progressBand = { 0, footerArea.getY() + (footer - band) / 2, width, band };

    // The bottom panel gets at most half of what remains and never more than 220. At height 700:
    // 40 header, 26 footer, 220 panel, 30 ruler and 16 scroll row leave 368 for the rows.
    const auto bottomPanel = std::min ({ rest / 2, bottomPanelHeight, rest });
    rest -= bottomPanel;
    const auto bottomPanelY = header + rest;

    const auto ruler = std::min (rest, rulerHeight);
    rest -= ruler;
    const auto scrollRow = std::min (rest, scrollRowHeight);
    const auto tracksHeight = rest - scrollRow;

    scrollRowArea = { 0, header + ruler + tracksHeight, width, scrollRow };
    viewport.setBounds (0, header + ruler, width, tracksHeight);

    std::vector<double> weights;
    for (const auto& view : trackViews)
        weights.push_back (view->getRelativeHeight());

    // Row heights come from each row's relative height, the viewport height and the per-row
    // minimum. Their sum can exceed the viewport, and then the content scrolls.
    const auto heights = distributeHeights (weights, tracksHeight, minimumTrackHeight);
    const auto heightSum = std::accumulate (heights.begin(), heights.end(), 0);
    const auto contentHeight = std::max (tracksHeight, heightSum);
    // Content taller than the viewport is narrowed by 12 pixels, leaving room for the vertical
    // scroll bar beside the rows.
    const auto contentWidth = std::max (tracksHeight < contentHeight ? width - scrollBarThickness : width, 0);
    contentComponent.setSize (contentWidth, contentHeight);

    const auto count = static_cast<int> (trackViews.size());
    // Handles appear only when the rows total more than their minimums, and never on the last row,
    // matching trackResizeStarted.
    const auto handlesShown = count * minimumTrackHeight < heightSum;
    auto y = 0;

    for (int k = 0; k < count; ++k)
    {
        auto& view = *trackViews[static_cast<size_t> (k)];
        const auto rowHeight = heights[static_cast<size_t> (k)];
        view.setBounds (0, y, contentWidth, rowHeight);
        view.getHeightHandle().setVisible (k != count - 1 && handlesShown);
        y += rowHeight;
    }

    // One column width, 2/5 of the content width capped at 240, is shared by the corner, the level
    // label and the properties panel. It also sets where the ruler and scroll bar start, so they
    // line up. With 800 pixels of content it is 240.
    const auto headerColumn = std::max (std::min (contentWidth * 2 / 5, 240), 0);
    const auto infoWidth = std::min (headerColumn, width);
    info.setBounds (0, bottomPanelY, infoWidth, bottomPanel);
    chart.setBounds (infoWidth, bottomPanelY, width - infoWidth, bottomPanel);

    tracksCornerArea = { 0, header, headerColumn, ruler };
    timeline.setBounds (headerColumn, header, std::max (contentWidth - headerColumn, 0), ruler);

    levelLabel.setBounds (scrollRowArea.getX() + 12, scrollRowArea.getY(), std::max (headerColumn - 24, 0), scrollRowArea.getHeight());
    scrollBar.setBounds (scrollRowArea.getX() + headerColumn,
                         scrollRowArea.getY() + 1,
                         std::max (contentWidth - headerColumn, 0),
                         std::max (scrollRowArea.getHeight() - 2, 0));
}

void TracksViewComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    g.fillAll (StudioColours::windowBackground);

    // The kit button occupies this spot when shown, so the caption is drawn only without it.
    if (! returnToKitShown)
    {
        g.setColour (StudioColours::textDim);
        g.setFont (StudioControls::getLabelFont());
        g.drawText ("SOUND", 12, 0, 40, 40, juce::Justification::centredLeft, true);
    }

    // The 1-pixel line on the right edge separates the corner from the ruler.
    if (tracksCornerArea.getWidth() > 0 && tracksCornerArea.getHeight() > 0)
    {
        StudioControls::drawSectionHeader (g, tracksCornerArea, "Tracks");
        g.setColour (StudioColours::outline);
        g.fillRect (tracksCornerArea.getRight() - 1, tracksCornerArea.getY(), 1, tracksCornerArea.getHeight());
    }

    if (width > 0)
    {
        g.setColour (StudioColours::outline);
        g.fillRect (0, scrollRowArea.getBottom(), width, 1);
    }

    g.setColour (StudioColours::textDim);
    g.setFont (getMonospacedFont (11.0f));
    g.drawText (previewHint, footerArea, juce::Justification::centredLeft, true);

    if (width >= bothHintsMinimumWidth)
        g.drawText (stereoHint, footerArea, juce::Justification::centredRight, true);
}

//==============================================================================
void TracksViewComponent::trackResizeStarted (int trackIndex)
{
    // The last row has no lower edge to drag.
    if (trackIndex < 0 || trackIndex >= getNumTracks() - 1)
        return;

    // Snapshots every row's height at the start. Each later drag event is computed from this
    // snapshot, not from the heights left by the previous event.
    resizingTrack = trackIndex;
    startHeights.clear();

    for (const auto& view : trackViews)
        startHeights.push_back (view->getHeight());
}

void TracksViewComponent::trackResized (int trackIndex, int distance)
{
    // Ignores events for another row, and a drag during which rows were added or removed.
    if (trackIndex != resizingTrack || startHeights.size() != trackViews.size())
        return;

    const auto heights = resizeTrackHeights (startHeights, trackIndex, distance, viewport.getHeight());
    auto changed = false;

    // Skips relayout when the drag has not changed any height.
    for (size_t k = 0; k < trackViews.size(); ++k)
        changed = changed || heights[k] != trackViews[k]->getHeight();

    if (! changed)
        return;

    // Stores the pixel heights as relative heights; resized() then shares the viewport out by
    // them.
    for (size_t k = 0; k < trackViews.size(); ++k)
        trackViews[k]->setRelativeHeight (heights[k]);

    resized();
}

void TracksViewComponent::trackResizeEnded (int trackIndex)
{
    // Only the row that started the drag can end it.
    if (trackIndex == resizingTrack)
        cancelHeightDrag();
}
