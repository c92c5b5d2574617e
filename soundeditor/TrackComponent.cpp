/*
 * A single row of the track list. The header column on the left shows the track's number, name,
 * channel layout, mixer-input box, gain slider and level meter; the waveform sits to its right,
 * and a thin height handle runs along the bottom. Each importer notification picks out the row's
 * own track by trackIndex, keeps a shared pointer to it and passes the notification on to the
 * waveform. Mixer-input and gain edits write straight back into that Track. Presses and drags on
 * the handle, and clicks elsewhere, reach this class's mouse handlers and become Listener calls.
 * paint() uses the rectangles computed in resized().
 */
#include "soundeditor/TrackComponent.h"

#include "app/Logging.h"
#include "app/MixerInputs.h"
#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>

namespace
{
    const juce::Colour headerColour { 0xff1d2127 };
    const juce::Colour selectedHeaderColour { 0xff222730 };
    const juce::Colour selectionBarColour { 0xff3388ff };
    const juce::Colour numberColour { 0xff8e9399 };
    const juce::Colour layoutColour { 0xffb6bbc1 };
    const juce::Colour captionColour { 0xffaeb2b7 };
    const juce::Colour ruleColour { 0xff343b45 };
    const juce::Colour nameColour { 0xffe3e7ed };
    const juce::Colour controlBackground { 0xff2b2e35 };

    // headerWidthFor caps the header column at this width.
    constexpr int maximumHeaderWidth = 240;
    // The handle is clipped to the row's height when the row is shorter than this.
    constexpr int handleHeight = 6;
    // Vertical gap between the header's three rows.
    constexpr int rowGap = 6;
} // namespace

// The waveform gets the same index and lock flag as the row.
TrackComponent::TrackComponent (int index, bool locked)
    : cutsLocked (locked),
      trackIndex (index),
      waveform (index, locked)
{
    addAndMakeVisible (waveform);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (mixerInputBox);
    addAndMakeVisible (levelMeter);
    addAndMakeVisible (gainSlider);
    // The handle is added last, so it lies above the waveform's bottom strip and takes presses
    // there.
    addAndMakeVisible (heightHandle);
    // Presses over the meter fall through to the row, so they select the track like any other
    // header click.
    levelMeter.setInterceptsMouseClicks (false, false);

    heightHandle.setName ("Track height resize handle");
    heightHandle.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The handle has no mouse code of its own. Its events arrive in this row's mouseDown,
    // mouseDrag and mouseUp with eventComponent set to the handle, which is how those methods tell
    // a resize from a click.
    heightHandle.addMouseListener (this, false);

    nameLabel.setText ("...", juce::dontSendNotification);
    nameLabel.setFont (getMonospacedFont (16.0f));
    nameLabel.setColour (juce::Label::textColourId, nameColour);
    // Left clicks on the name reach mouseDown and select the track.
    nameLabel.addMouseListener (this, false);

    mixerInputBox.setEditableText (true);
    mixerInputBox.setJustificationType (juce::Justification::centredLeft);
    mixerInputBox.setName ("Mixer input");
    mixerInputBox.setTextWhenNothingSelected ("unassigned");
    mixerInputBox.setTooltip ("Mixer input for this track");
    mixerInputBox.setColour (juce::ComboBox::backgroundColourId, controlBackground);
    mixerInputBox.setColour (juce::ComboBox::textColourId, nameColour);

    // Item ids are 1-based: entry i gets id i + 1, because ComboBox treats id 0 as nothing
    // selected.
    for (size_t i = 0; i < mixerInputNames.size(); ++i)
        mixerInputBox.addItem (juce::String (std::string (mixerInputNames[i])), static_cast<int> (i) + 1);

    mixerInputBox.onChange = [this]
    { workflowedge::run ("track mixer input", [this]
                         { mixerInputChanged(); }); };

    gainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The slider covers ±12 dB in 0.1 dB steps. It starts at 0 without a notification, so building
    // the row neither logs nor writes a gain.
    gainSlider.setRange (-12.0, 12.0, 0.1);
    gainSlider.setValue (0.0, juce::dontSendNotification);
    gainSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 86, 24);
    gainSlider.setTextValueSuffix (" dB");
    gainSlider.setName ("Track gain");
    gainSlider.setTooltip ("Track gain in decibels");
    gainSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff25282e));
    gainSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffc9cdd4));
    gainSlider.setColour (juce::Slider::textBoxBackgroundColourId, controlBackground);
    gainSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffc9cdd4));
    gainSlider.onValueChange = [this]
    { workflowedge::run ("track gain", [this]
                         { gainChanged(); }); };
}

// Undoes the two addMouseListener calls made in the constructor.
TrackComponent::~TrackComponent()
{
    heightHandle.removeMouseListener (this);
    nameLabel.removeMouseListener (this);
}

// paint draws trackIndex + 1, so the row is repainted; the waveform is kept on the same index.
void TrackComponent::setTrackIndex (int newIndex)
{
    trackIndex = newIndex;
    waveform.setTrackIndex (newIndex);
    repaint();
}

//==============================================================================
void TrackComponent::tracksLoaded (const std::shared_ptr<DrumImporter::TrackList>& tracks, int soundLength)
{
    // A null list, or an index outside it, leaves the row's current track and waveform unchanged.
    // For example, index 3 with three tracks returns here.
    if (tracks == nullptr || trackIndex < 0 || static_cast<size_t> (trackIndex) >= tracks->size())
        return;

    // The row shares the importer's Track object, so later mixer-input and gain edits land in the
    // importer's data.
    track = (*tracks)[static_cast<size_t> (trackIndex)];
    waveform.tracksLoaded (tracks, soundLength);

    // A track with no buffer counts as mono. Two or more channels make paint draw "L/R" instead of
    // "M".
    stereo = track->buffer != nullptr && track->buffer->getNumChannels() > 1;
    const auto name = kalvor::studio::juceText (track->name);
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setTooltip (name);
    showMixerInput();

    // Asynchronous, so the loaded gain is logged once as any other change would be.
    gainSlider.setValue (track->pregain, juce::sendNotificationAsync);
    repaint();
}

void TrackComponent::samplesStatsUpdated (const std::shared_ptr<DrumImporter::StatList>& stats,
                                          const std::shared_ptr<DrumImporter::TrackList>& tracks,
                                          double fadeOutSeconds,
                                          double reserved,
                                          const std::vector<DrumImporter::DbRange>& ranges)
{
    if (tracks == nullptr || trackIndex < 0 || static_cast<size_t> (trackIndex) >= tracks->size())
        return;

    // The track pointer is read again from the list passed in, so the row follows the list in this
    // notification too.
    track = (*tracks)[static_cast<size_t> (trackIndex)];
    waveform.samplesStatsUpdated (stats, tracks, fadeOutSeconds, reserved, ranges);
}

void TrackComponent::waveformClicked (const juce::MouseEvent&)
{
    // Reports the row's current index, which may have changed since construction.
    listeners.call ([this] (Listener& listener)
                    { listener.trackSelected (trackIndex); });
}

//==============================================================================
void TrackComponent::showMixerInput()
{
    // Before any load there is no track, and the box keeps its "unassigned" text.
    if (track == nullptr)
        return;

    const auto number = mixerInputNumber (track->mixerInput);

    // A number in 1..size is also the item id, so it selects that entry. Anything else is shown as
    // plain text in the editable box.
    if (number >= 1 && number <= static_cast<int> (mixerInputNames.size()))
        mixerInputBox.setSelectedId (number, juce::dontSendNotification);
    else
        mixerInputBox.setText (juce::String (track->mixerInput), juce::dontSendNotification);
}

// A list choice wins. Otherwise the typed text decides: empty clears the assignment, text that
// mixerInputNumber accepts is stored as typed, and any other text is undone by showing the track's
// stored input again.
void TrackComponent::mixerInputChanged()
{
    if (track == nullptr)
        return;

    const auto id = mixerInputBox.getSelectedId();

    if (id >= 1 && id <= static_cast<int> (mixerInputNames.size()))
    {
        // Converts the 1-based id back to an index. For example, id 1 stores mixerInputNames[0].
        track->mixerInput = std::string (mixerInputNames[static_cast<size_t> (id - 1)]);
        return;
    }

    const auto typed = mixerInputBox.getText().toStdString();

    if (typed.empty())
        track->mixerInput.clear();
    else if (mixerInputNumber (typed) != 0)
        track->mixerInput = typed;
    else
        showMixerInput(); // not an input of the module: back to the track's own
}

void TrackComponent::gainChanged()
{
    const auto value = gainSlider.getValue();
    studiolog::debug ("pregain changed: {}", value);

    // Before a track is loaded, a change is only logged.
    if (track != nullptr)
        track->pregain = value;
}

//==============================================================================
int TrackComponent::headerWidthFor (int width)
{
    // Gives 40% of the width, capped at 240 and never below 0 or above the width. For example, 500
    // gives 200, 800 gives 240, and -10 gives 0. It is static, so the page can compute the same
    // column.
    return std::min (std::clamp (width * 2 / 5, 0, maximumHeaderWidth), std::max (width, 0));
}

void TrackComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto headerWidth = headerWidthFor (width);

    waveform.setBounds (headerWidth, 0, width - headerWidth, height);

    // The handle is 6 px tall, or the full height for a shorter row.
    const auto handle = std::min (handleHeight, height);
    heightHandle.setBounds (0, height - handle, width, handle);

    // Leaves a 12 px left margin and 20 px on the right, where the level meter sits at headerWidth
    // - 8.
    const auto contentWidth = std::max (headerWidth - 32, 0);
    // Example: a 112 px row gives rowHeight (112-32)/3 = 26, block 3×30 = 90 and top clamp(11, 0,
    // 12) = 11.
    const auto rowHeight = std::clamp ((height - 32) / 3, 0, 28);
    const auto block = 3 * (rowHeight + 4);
    const auto top = std::clamp ((height - block) / 2, 0, 12);

    // Row 1: number, name, channel layout.
    const auto numberWidth = std::min (22, contentWidth);
    // The layout text gets up to 26 px from what the number leaves, and is right-aligned to the
    // content edge.
    const auto layoutWidth = std::min (26, contentWidth - numberWidth);
    numberArea = { 12, top, numberWidth, rowHeight };
    layoutArea = { 12 + contentWidth - layoutWidth, top, layoutWidth, rowHeight };
    // The name fills the space between the number and the layout text, less a 4 px gap, and never
    // goes negative.
    nameLabel.setBounds (12 + numberWidth, top, std::max (contentWidth - numberWidth - layoutWidth - 4, 0), rowHeight);

    // Rows 2 and 3: a caption and its control.
    const auto inputY = top + rowHeight + rowGap;
    // One caption column, up to 40 px, is shared by the INPUT and GAIN rows, so both controls
    // start at the same x.
    const auto inputCaption = std::min (40, contentWidth);
    inputArea = { 12, inputY, inputCaption, rowHeight };
    mixerInputBox.setBounds (12 + inputCaption, inputY, contentWidth - inputCaption, rowHeight);

    const auto gainY = top + 2 * (rowHeight + rowGap);
    gainArea = { 12, gainY, inputCaption, rowHeight };
    gainSlider.setBounds (12 + inputCaption, gainY, contentWidth - inputCaption, rowHeight);

    // The meter is a 4 px strip starting at top. Its height is the larger of block and the row
    // less both margins; a 112 px row gives max(90, 90) = 90.
    levelMeter.setBounds (headerWidth - 8, top, 4, std::max (block, height - 2 * top));
}

void TrackComponent::paint (juce::Graphics& g)
{
    const auto headerWidth = headerWidthFor (getWidth());
    const auto height = getHeight();

    // The selected row gets a lighter header and a 3 px bar on its left edge.
    g.setColour (selected ? selectedHeaderColour : headerColour);
    g.fillRect (0, 0, headerWidth, height);

    if (selected)
    {
        g.setColour (selectionBarColour);
        g.fillRect (0, 0, 3, height);
    }

    g.setFont (getMonospacedFont (11.0f));
    g.setColour (numberColour);
    g.drawText (juce::String (trackIndex + 1), numberArea, juce::Justification::centredLeft, true);
    g.setColour (layoutColour);
    g.drawText (stereo ? "L/R" : "M", layoutArea, juce::Justification::centredRight, false);

    g.setFont (StudioControls::getLabelFont());
    g.setColour (captionColour);
    g.drawText ("INPUT", inputArea, juce::Justification::centredLeft, false);
    g.drawText ("GAIN", gainArea, juce::Justification::centredLeft, false);
}

void TrackComponent::paintOverChildren (juce::Graphics& g)
{
    const auto headerWidth = headerWidthFor (getWidth());
    g.setColour (ruleColour);
    // Drawn over the children, so the header/waveform rule and the bottom line stay visible over
    // the waveform. With a zero-width header, x is -1, outside the row.
    g.fillRect (headerWidth >= 1 ? headerWidth - 1 : -1, 0, 1, getHeight());

    if (getWidth() > 0)
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

//==============================================================================
bool TrackComponent::canDrag() const
{
    // Checked on the press and on every drag event, so disabling the row mid-drag stops further
    // trackResized calls.
    return isEnabled(); // the row's own flag and every ancestor's
}

void TrackComponent::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &heightHandle)
    {
        // Cleared first, so a right-button press or a press on a disabled row leaves no drag
        // behind.
        dragging = false;

        if (canDrag() && event.mods.isLeftButtonDown())
        {
            dragging = true;
            // Screen coordinates stay steady while the page re-lays out and moves or resizes this
            // row during the drag.
            dragStart = event.getScreenY();
            listeners.call ([this] (Listener& listener)
                            { listener.trackResizeStarted (trackIndex); });
        }

        return;
    }

    // Any other left press selects the track: on the header background, on the name label, or
    // passed through by the meter.
    if (event.mods.isLeftButtonDown())
        waveformClicked (event);
}

void TrackComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (event.eventComponent != &heightHandle || ! dragging || ! canDrag() || ! event.mods.isLeftButtonDown())
        return;

    // The distance is measured from the press, not from the last event. A press at y 400 dragged
    // to 430 reports 30 every time the pointer is there.
    const auto distance = event.getScreenY() - dragStart;
    listeners.call ([this, distance] (Listener& listener)
                    { listener.trackResized (trackIndex, distance); });
}

void TrackComponent::mouseUp (const juce::MouseEvent&)
{
    // Any release ends a started drag, even if the row was disabled since the press, so the page
    // always gets trackResizeEnded for it.
    if (! dragging)
        return;

    dragging = false;
    listeners.call ([this] (Listener& listener)
                    { listener.trackResizeEnded (trackIndex); });
}
