/*
 * A kit view pad for one instrument. It draws the pad number, the upper-cased name, a picture, a
 * footer with the articulation count, a colour strip and an actions button, with every rectangle
 * recomputed from geometryFor on each resize and paint. The mouse handlers sort each press into
 * one of four cases: a right click that deselects, a press on the colour strip that opens the
 * colour selector, a move of more than 5 pixels that drags the pad itself and reports through
 * onDragStart, onDragMove and onDragEnd, or a plain click that selects it or extends the
 * selection. As a drop target, it leaves the decision to the isInterestedInDrag callback,
 * highlights while a wanted drag hovers, and hands drops to onItemDropped. Callbacks may delete
 * the component, so it checks SafePointers after them.
 */
#include "kiteditor/SoundComponent.h"

#include "app/TextCase.h"
#include "kit/InstrumentImages.h"
#include "kiteditor/detail/OutlineArea.h"
#include "kiteditor/detail/SoundProjectSummary.h"
#include "ui/style/KitViewStyle.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

namespace
{
    // Distance in pixels from the press, rounded; a move of up to 5 pixels stays a click.
    constexpr int dragThreshold = 5;
    // Keeps drag events coming every 40 ms while the mouse is held still during a drag.
    constexpr int dragAutoRepeatMilliseconds = 40;
    constexpr float draggedAlpha = 0.86f;
    // The strip's hit area reaches 5 pixels above and below it, so a 2-pixel strip is hit within a
    // 12-pixel band.
    constexpr int colourStripReach = 5;

    using kiteditor::detail::atLeastEmpty;
} // namespace

//==============================================================================
SoundComponent::ActionsButton::ActionsButton()
    : juce::TextButton ("...")
{
    setName ("Instrument actions");
    setTooltip ("Instrument actions");
}

// Hover and press shade the button with the primary text colour at alpha 13 or 26 out of 255.
void SoundComponent::ActionsButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (StudioColours::textPrimary.withAlpha (static_cast<juce::uint8> (shouldDrawButtonAsDown ? 26 : 13)));
        g.fillRoundedRectangle (0.0f, 0.0f, width, height, 4.0f);
    }

    if (hasKeyboardFocus (true))
    {
        g.setColour (StudioColours::accent);
        g.drawRoundedRectangle (atLeastEmpty (0.5f, 0.5f, width - 1.0f, height - 1.0f), 4.0f, 1.0f);
    }

    g.setColour (StudioColours::textPrimary);
    // Centres the 3-pixel dots vertically.
    const auto y = height / 2.0f - 1.5f;

    // Dots at the left edge, the middle and the right edge; for a width of 24 they start at x 0,
    // 10.5 and 21.
    for (const auto x : { 0.0f, (width - 3.0f) / 2.0f, width - 3.0f })
        g.fillEllipse (x, y, 3.0f, 3.0f);
}

//==============================================================================
SoundComponent::Geometry SoundComponent::geometryFor (int width, int height)
{
    // Example for 300 by 200: the margin is min(50, 18) = 18, f = jlimit(112, 128, 126) = 126, and
    // s = min(264, 136, 126) = 126. The picture sits at {156, 18, 126, 126}, text gets 126 pixels,
    // the name is 114 high with 4 lines, and the footer is 236 wide.
    Geometry geometry;
    const auto baseMargin = width < 300 ? 16 : 18;
    // Small pads shrink the margin to a quarter of their shorter side.
    const auto m = juce::jmin (juce::jmin (width, height) / 4, baseMargin);
    // The picture's largest size is 42% of the width, held between 112 and 128.
    const auto f = juce::jlimit (112, 128, juce::roundToInt (0.42 * width));
    // The picture also has to fit inside the margins and leave 46 pixels below it for the footer;
    // it never goes below 0.
    const auto s = juce::jmax (0, juce::jmin (width - 2 * m, height - m - 46, f));

    geometry.margin = m;
    geometry.picture = { width - s - m, m, s, s };
    geometry.textWidth = juce::jmax (0, geometry.picture.getX() - m - 12);
    geometry.actionsButton = { width - m - 24, height - 35, 24, 24 };
    // A 2-pixel strip 5 pixels above the bottom edge, inset 2 pixels on each side; it has zero
    // width for pads narrower than 5 pixels.
    geometry.colourStrip = { 2, height - 5, width < 5 ? 0 : width - 4, 2 };
    geometry.number = { m, m - 2, geometry.textWidth, 20 };
    geometry.name = { m, m + 22, geometry.textWidth, juce::jmax (height - m - 68, 0) };
    // One line per 28 pixels of name height, held between 2 and 4.
    geometry.maxNameLines = juce::jmax (2, juce::jmin (4, geometry.name.getHeight() / 28));
    geometry.footer = { m, height - 38, juce::jmax (geometry.actionsButton.getX() - m - 4, 0), 30 };
    return geometry;
}

SoundComponent::SoundComponent (std::uint64_t instrumentIndex, std::filesystem::path instrumentSoundPath, std::filesystem::path instrumentSoundFile, juce::Colour instrumentColour)
    : index (instrumentIndex),
      soundPath (std::move (instrumentSoundPath)),
      soundFile (std::move (instrumentSoundFile)),
      colour (instrumentColour)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto summary = kiteditor::detail::readSoundProjectSummary (soundFile);
    // Without a name in the sound project summary, the name falls back to the sound file's name
    // without its extension.
    name = summary.name.value_or (kiteditor::detail::fileNameWithoutExtension (soundFile));

    setLookAndFeel (&lookAndFeel);

    actionsButton.onClick = [this]
    { showActionsMenu(); };
    actionsButton.onStateChange = [this]
    { repaint(); };
    addAndMakeVisible (actionsButton);

    // Shows index + 1, capped to the int range, so instrument 0 is pad "01".
    padNumber = static_cast<int> (juce::jlimit<std::uint64_t> (1, static_cast<std::uint64_t> (std::numeric_limits<int>::max()), index + 1));

    // setTrackNames clamps the preview channel, and setImageKey({}) picks the default image from
    // the name, so name must already be set.
    setTrackNames (summary.mixerInputs);
    setImageKey ({});
}

SoundComponent::~SoundComponent()
{
    // Clears the look and feel before the lookAndFeel member is destroyed, so no component keeps a
    // pointer to it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void SoundComponent::setInstrumentName (const juce::String& newName)
{
    if (newName == name)
        return;

    name = newName;

    // With no explicit key, the default picture follows the name, so a rename may change the
    // picture.
    if (imageKey.isEmpty())
        setImageKey ({});

    repaint();
}

void SoundComponent::setInstrumentNameAndCount (const juce::String& newName, int count)
{
    // Negative counts are shown as 0.
    count = juce::jmax (0, count);

    if (newName == name && count == articulationCount)
        return;

    name = newName;
    articulationCount = count;

    if (imageKey.isEmpty())
        setImageKey ({});

    repaint();
}

void SoundComponent::setTrackNames (const juce::StringArray& names)
{
    trackNames = names;

    // Empty track names become "Track n", counting from 1.
    for (int i = 0; i < trackNames.size(); ++i)
        if (trackNames[i].isEmpty())
            trackNames.set (i, "Track " + juce::String (i + 1));

    // Keeps the preview channel inside the track list; with no tracks it becomes -1.
    previewChannel = trackNames.isEmpty() ? -1 : juce::jlimit (0, trackNames.size() - 1, previewChannel);
    repaint();
}

void SoundComponent::setPreviewChannel (int channel)
{
    // An out-of-range channel is ignored and fires no callback; an unchanged valid channel still
    // fires it.
    if (channel < 0 || channel >= trackNames.size())
        return;

    previewChannel = channel;
    repaint();

    // Calls a copy of the std::function, so the callback may reassign onPreviewChannelChanged
    // while it runs.
    if (auto callback = onPreviewChannelChanged)
        callback (*this);
}

void SoundComponent::setImageKey (const juce::String& key)
{
    imageKey = key;
    // An empty key keeps imageKey empty while showing the name's default image, so later renames
    // keep updating it.
    image = instrumentimages::builtInImage (key.isNotEmpty() ? key : instrumentimages::defaultKeyForName (name));
    repaint();
}

void SoundComponent::setImage (const juce::String& key, const juce::Image& newImage)
{
    imageKey = key;
    image = newImage;
    repaint();
}

void SoundComponent::setMultiSelected (bool shouldBeMarked)
{
    // std::exchange returns the old flag, so the pad repaints only on a change.
    if (std::exchange (multiSelected, shouldBeMarked) != shouldBeMarked)
        repaint();
}

void SoundComponent::setDropHighlight (bool shouldHighlight)
{
    if (std::exchange (dropHighlight, shouldHighlight) != shouldHighlight)
        repaint();
}

void SoundComponent::setPadNumber (int number)
{
    number = juce::jmax (1, number);

    if (std::exchange (padNumber, number) != number)
        repaint();
}

juce::String SoundComponent::getPadNumberText() const
{
    // Pads to two digits: 7 shows as "07", while 123 stays "123".
    return juce::String (padNumber).paddedLeft ('0', 2);
}

juce::String SoundComponent::getFooterText() const
{
    if (dropHighlight)
        return "Drop to move here";

    // A drop highlight replaces the count, for example "1 articulation" or "3 articulations".
    return juce::String (articulationCount) + (articulationCount == 1 ? " articulation" : " articulations");
}

juce::Rectangle<int> SoundComponent::pictureBounds() const
{
    return geometryFor (getWidth(), getHeight()).picture;
}

//==============================================================================
void SoundComponent::resized()
{
    const auto geometry = geometryFor (getWidth(), getHeight());
    actionsButton.setBounds (geometry.actionsButton);
    // Keeps the button above the pad's other content without taking keyboard focus.
    actionsButton.toFront (false);
    // Stored for hit testing in the mouse handlers, which do not recompute the geometry.
    colourStripBounds = geometry.colourStrip;
}

void SoundComponent::paint (juce::Graphics& g)
{
    const auto geometry = geometryFor (getWidth(), getHeight());
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    KitViewStyle::drawPadBackground (g, getLocalBounds().toFloat(), multiSelected, isMouseOver (true), false);

    if (dropHighlight)
    {
        const auto area = atLeastEmpty (1.0f, 1.0f, width - 2.0f, height - 2.0f);
        g.setColour (StudioColours::accent.withAlpha (static_cast<juce::uint8> (31)));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (StudioColours::accent);
        g.drawRoundedRectangle (area, 4.0f, 2.0f);
    }

    const auto picture = geometry.picture;
    g.setColour (StudioColours::wellBackground);
    g.fillRoundedRectangle (picture.toFloat(), 4.0f);

    if (image.isValid())
    {
        // A tenth of the picture width, at least 8 but at most half the width; a 126-pixel picture
        // is inset by 12.
        const auto inset = juce::jmax (picture.getWidth() / 10, 8);
        const auto area = picture.reduced (juce::jmin (inset, picture.getWidth() / 2));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::centred);
    }

    g.setColour (colour);
    g.drawRoundedRectangle (atLeastEmpty (static_cast<float> (picture.getX()) + 0.5f,
                                          static_cast<float> (picture.getY()) + 0.5f,
                                          static_cast<float> (picture.getWidth()) - 1.0f,
                                          static_cast<float> (picture.getHeight()) - 1.0f),
                            4.0f,
                            1.0f);

    g.setColour (StudioColours::textDim);
    g.setFont (getMonospacedFont (16.0f));
    g.drawText (getPadNumberText(), geometry.number, juce::Justification::centredLeft, true);

    g.setColour (StudioColours::textPrimary);
    g.setFont (getMonospacedFont (24.0f));
    g.drawFittedText (textcase::upperCase (name), geometry.name, juce::Justification::centredLeft, geometry.maxNameLines, 1.0f);

    g.setColour (dropHighlight ? StudioColours::accent : StudioColours::textDim);
    g.setFont (getMonospacedFont (13.0f));
    g.drawText (getFooterText(), geometry.footer, juce::Justification::centredLeft, true);

    if (! colourStripBounds.isEmpty())
    {
        g.setColour (colour);
        g.fillRect (colourStripBounds);
    }
}

//==============================================================================
void SoundComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void SoundComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

bool SoundComponent::isInColourStripHitArea (juce::Point<int> position) const
{
    // Spans the strip's width and grows it vertically by colourStripReach on each side.
    const juce::Rectangle<int> hitArea (colourStripBounds.getX(),
                                        colourStripBounds.getY() - colourStripReach,
                                        juce::jmax (colourStripBounds.getWidth(), 0),
                                        juce::jmax (colourStripBounds.getHeight() + 2 * colourStripReach, 0));
    return hitArea.contains (position);
}

void SoundComponent::mouseDown (const juce::MouseEvent& e)
{
    // Each press resets the drag state and records which kind of gesture it began.
    dragging = false;
    mouseDownPosition = e.getPosition();
    rightButtonDown = e.mods.isRightButtonDown();
    pressedOnColourStrip = isInColourStripHitArea (mouseDownPosition);
}

void SoundComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Right-button presses and presses on the colour strip never move the pad.
    if (pressedOnColourStrip || rightButtonDown)
        return;

    if (! dragging)
    {
        if (juce::roundToInt (e.position.getDistanceFrom (mouseDownPosition.toFloat())) <= dragThreshold)
            return;

        dragging = true;
        juce::Desktop::getInstance().beginDragAutoRepeat (dragAutoRepeatMilliseconds);
        setAlpha (draggedAlpha);
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

        // onDragStart may delete this pad; the SafePointer then reads null and nothing more is
        // touched.
        juce::Component::SafePointer<SoundComponent> safeThis (this);
        if (auto callback = onDragStart)
            callback (*this);

        if (safeThis == nullptr)
            return;
    }

    auto* parent = getParentComponent();
    // The pointer in parent coordinates; without a parent, the pad's own position is added
    // instead.
    const auto point = parent != nullptr ? e.getEventRelativeTo (parent).getPosition() : e.getPosition() + getPosition();
    // Subtracting the press offset keeps the grabbed point under the cursor.
    setTopLeftPosition (point - mouseDownPosition);

    if (auto callback = onDragMove)
        callback (*this, point);
}

void SoundComponent::mouseUp (const juce::MouseEvent& e)
{
    // The drag look is undone on every release, whatever the gesture was.
    setAlpha (1.0f);
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (rightButtonDown)
    {
        rightButtonDown = false;
        pressedOnColourStrip = false;

        // A right click deselects only when no drag took place.
        if (! dragging)
            if (auto callback = onDeselect)
                callback (*this);

        return;
    }

    if (pressedOnColourStrip)
    {
        pressedOnColourStrip = false;

        // The colour selector opens only when the release is still inside the strip's hit area.
        if (! dragging && isInColourStripHitArea (e.getPosition()))
            showColourSelector();

        return;
    }

    if (dragging)
    {
        auto* parent = getParentComponent();
        const auto point = parent != nullptr ? e.getEventRelativeTo (parent).getPosition() : e.getPosition() + getPosition();

        if (auto callback = onDragEnd)
            callback (*this, point);

        return;
    }

    // Shift extends the selection, a shift double-click does nothing, and a shift click on an
    // already marked pad deselects it.
    const auto extend = e.mods.isShiftDown();

    if (extend && e.getNumberOfClicks() > 1)
        return;

    if (extend && multiSelected)
    {
        if (auto callback = onDeselect)
            callback (*this);

        return;
    }

    if (auto callback = onSelect)
        callback (*this, extend);
}

//==============================================================================
bool SoundComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // Without a callback, the pad refuses every drag.
    if (auto callback = isInterestedInDrag)
        return callback (details);

    return false;
}

void SoundComponent::updateDropHighlight (const SourceDetails& details)
{
    // The interest callback may delete this pad, so the highlight is set only if it still exists.
    juce::Component::SafePointer<SoundComponent> safeThis (this);
    const auto interested = isInterestedInDragSource (details);

    if (safeThis != nullptr)
        setDropHighlight (interested);
}

void SoundComponent::itemDragEnter (const SourceDetails& details)
{
    updateDropHighlight (details);
}

void SoundComponent::itemDragMove (const SourceDetails& details)
{
    updateDropHighlight (details);
}

void SoundComponent::itemDragExit (const SourceDetails&)
{
    setDropHighlight (false);
}

void SoundComponent::itemDropped (const SourceDetails& details)
{
    juce::Component::SafePointer<SoundComponent> safeThis (this);
    const auto interested = isInterestedInDragSource (details);

    if (safeThis == nullptr)
        return;

    // The highlight is cleared before the drop callback, which may rebuild or delete the pad.
    setDropHighlight (false);

    if (interested)
        if (auto callback = onItemDropped)
            callback (details);
}
