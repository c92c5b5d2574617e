/*
 * Builds and lays out the hi-hat discovery panel and relays between its controls and the owning
 * page. A click calls onDiscoverRequested with the three slider values rounded to whole numbers,
 * or onCancelRequested while running. The page then drives setRunning, setProgress and
 * setResultText, or uses startDiscovery and showOutcome to connect a runner's callbacks and turn
 * its end into status lines. Changing a slider while a result is shown clears that result, so a
 * report never sits beside settings it was not made with. resized places the controls on one to
 * four rows by width, and getPreferredHeight returns the height that layout needs.
 */
#include "pluginhost/screens/HiHatDiscoveryComponent.h"

#include "pluginhost/engine/HiHatOpeningAnalysis.h"

#include <algorithm>
#include <cmath>

namespace kalvor::pluginhost
{
    namespace
    {
        const juce::String readyText ("Ready to discover hi-hat openings.");
        const juce::String startingText ("Starting hi-hat opening discovery...");

        const juce::Colour panelColour (0xff2b2e35);
        const juce::Colour ruleColour (0xff343b45);

        // Each control row is 32 px and rows are 6 px apart, so each extra row adds 38 px of
        // height.
        constexpr int rowHeight = 32;
        constexpr int rowGap = 6;
        // Caps on the button's and each slider's width, so a wide panel leaves free space rather
        // than stretching them.
        constexpr int maximumButtonWidth = 164;
        constexpr int maximumSliderWidth = 84;
        constexpr int noteCaptionWidth = 68;
        constexpr int controllerCaptionWidth = 94;
        constexpr int velocityCaptionWidth = 64;

        int hintHeightFor (int width)
        {
            // Below 560 px the hint gets room for two lines.
            return width < 560 ? 38 : 20;
        }

        int controlRowsFor (int width)
        {
            // Widths map to control rows: 736 gives 1 row, 500 gives 2, 350 gives 3 and 300 gives
            // 4. getPreferredHeight uses the same thresholds.
            return width >= 660 ? 1 : width >= 380 ? 2
                                  : width >= 316   ? 3
                                                   : 4;
        }

        /** A caption with its slider beside it, both the height of the area. */
        void placeGroup (juce::Component& caption, juce::Component& slider, juce::Rectangle<int> area, int captionWidth)
        {
            const auto width = std::max (0, area.getWidth());
            // The caption takes its width, or all there is. The slider starts 4 px after it and
            // takes the rest, at most 84 px; a 150 px area with a 68 px caption leaves a 78 px
            // slider.
            const auto captionPart = std::min (captionWidth, width);
            caption.setBounds (area.getX(), area.getY(), captionPart, area.getHeight());

            const auto sliderX = area.getX() + captionPart + 4;
            const auto sliderWidth = std::clamp (area.getRight() - sliderX, 0, maximumSliderWidth);
            slider.setBounds (sliderX, area.getY(), sliderWidth, area.getHeight());
        }

        juce::Rectangle<int> row (int x, int y, int width)
        {
            return { x, y, std::max (0, width), rowHeight };
        }
    } // namespace

    HiHatDiscoveryComponent::HiHatDiscoveryComponent()
        : titleCaption ("hihat-title", "Hi-hat opening discovery"),
          noteCaption ("hihat-note-caption", "MIDI note"),
          controllerCaption ("hihat-controller-caption", "Controller (CC)"),
          velocityCaption ("hihat-velocity-caption", "Velocity")
    {
        titleCaption.setCaptionColour (juce::Colour (0xffc9cdd4));

        for (auto* caption : { &titleCaption, &noteCaption, &controllerCaption, &velocityCaption })
        {
            caption->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*caption);
        }

        // The control captions may squeeze to 80% of their width.
        for (auto* caption : { &noteCaption, &controllerCaption, &velocityCaption })
            caption->setMinimumHorizontalScale (0.8f);

        // Note and velocity follow the MIDI range, except that velocity starts at 1; the
        // controller stops at 119.
        setUpSlider (noteSlider, 0, 127, 42, "MIDI note used for each hi-hat discovery hit.");
        setUpSlider (controllerSlider, 0, 119, 4, "MIDI continuous-controller number. Values 120-127 are Channel Mode messages and are not used.");
        setUpSlider (velocitySlider, 1, 127, 100, "Fixed MIDI velocity used for each discovery hit.");

        discoverButton.onClick = [this]
        { discoverButtonClicked(); };
        addAndMakeVisible (discoverButton);

        statusLabel.setFont (juce::Font (13.0f, juce::Font::plain));
        statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb6bbc1));
        statusLabel.setMinimumHorizontalScale (0.75f);
        statusLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (statusLabel);

        // A read-only, wrapping, scrolling view that never scrolls to follow the caret, so
        // setResultText's caret reset decides what is in view.
        resultEditor.setMultiLine (true, true);
        resultEditor.setReadOnly (true);
        resultEditor.setCaretVisible (false);
        resultEditor.setScrollbarsShown (true);
        resultEditor.setScrollToShowCursor (false);
        resultEditor.setFont (juce::Font (13.0f, juce::Font::plain));
        addAndMakeVisible (resultEditor);

        hintLabel.setText ("Duration-based boundaries are estimates and may be ambiguous.", juce::dontSendNotification);
        hintLabel.setFont (juce::Font (13.0f, juce::Font::plain));
        hintLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd9a83a));
        hintLabel.setJustificationType (juce::Justification::centredLeft);
        hintLabel.setMinimumHorizontalScale (0.75f);
        hintLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (hintLabel);

        // The initial size fits the one-row layout: width 736 gives getPreferredHeight 164 + 20 =
        // 184.
        setSize (736, 184);
        // Called directly so the empty-result placeholder has its colour before any look-and-feel
        // change arrives.
        lookAndFeelChanged();
        setStatus (readyText);
        // Discovery starts out unavailable, so the sliders and button stay disabled until
        // setDiscoveryAvailable(true).
        updateControls();
    }

    void HiHatDiscoveryComponent::setUpSlider (juce::Slider& slider, double minimum, double maximum, double value, const juce::String& tooltip)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 38, 28);
        slider.setTextBoxIsEditable (true);
        // A step of 1 keeps values whole.
        slider.setRange (minimum, maximum, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setTooltip (tooltip);
        // Any value change, from the user or from setMidiNote, runs settingsChanged.
        slider.onValueChange = [this]
        { settingsChanged(); };
        addAndMakeVisible (slider);
    }

    void HiHatDiscoveryComponent::setDiscoveryAvailable (bool isAvailable)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        discoveryAvailable = isAvailable;
        updateControls();
    }

    void HiHatDiscoveryComponent::setRunning (bool isRunning)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (isRunning && ! running)
        {
            // Only the change from idle to running clears the old report and shows the starting
            // text.
            resultEditor.clear();
            setStatus (startingText);
        }

        // On stopping, the status returns to ready only if no result text arrived; a report or
        // problem keeps its own status.
        const auto stopped = running && ! isRunning;
        running = isRunning;

        if (stopped && resultEditor.isEmpty())
            setStatus (readyText);

        updateControls();
    }

    void HiHatDiscoveryComponent::setProgress (std::size_t done, std::size_t total, juce::String status)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (total > 0)
        {
            // done is capped at total, so 12 of 10 shows "10 / 10". The runner's text, if any,
            // goes before the count.
            const auto count = juce::String (static_cast<juce::uint64> (std::min (done, total))) + " / " + juce::String (static_cast<juce::uint64> (total));
            setStatus (status.isNotEmpty() ? status + " - " + count : count);
        }
        else if (status.isNotEmpty())
        {
            setStatus (status);
        }
        else
        {
            // With neither count nor text, shows a generic running line, or the ready text when
            // idle.
            setStatus (running ? "Discovering hi-hat openings..." : readyText);
        }
    }

    HiHatDiscoveryComponent::PageStatus HiHatDiscoveryComponent::startDiscovery (HiHatDiscoveryRunner& runner,
                                                                                 const HiHatDiscoverySettings& settings,
                                                                                 FinishedFunction onFinished)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        HiHatDiscoveryRunner::Callbacks callbacks;
        // Both callbacks hold a SafePointer, so anything the runner reports after the panel is
        // deleted is dropped.
        callbacks.onProgress = [panel = juce::Component::SafePointer<HiHatDiscoveryComponent> (this)] (std::size_t done, std::size_t total, juce::String text)
        {
            if (panel != nullptr)
                panel->setProgress (done, total, std::move (text));
        };
        callbacks.onFinished = [panel = juce::Component::SafePointer<HiHatDiscoveryComponent> (this), onFinished = std::move (onFinished)] (std::optional<HiHatDiscoveryResult> result, juce::String message, bool cancelled)
        {
            // onFinished is called only while the panel exists; this callback does not call
            // setRunning itself.
            if (panel != nullptr && onFinished != nullptr)
                onFinished (std::move (result), std::move (message), cancelled);
        };

        // A non-empty string from runner.start is a start problem: it fills the result area and
        // comes back as an error line.
        if (const auto problem = runner.start (settings, std::move (callbacks)); problem.isNotEmpty())
        {
            setResultText (problem);
            return { problem, true };
        }

        return { "Discovering hi-hat openings. No sounds or tracks will be created.", false };
    }

    HiHatDiscoveryComponent::PageStatus HiHatDiscoveryComponent::showOutcome (const std::optional<HiHatDiscoveryResult>& result,
                                                                              const juce::String& message,
                                                                              bool cancelled)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (cancelled)
        {
            // A cancel replaces any result with a fixed line and is not reported as an error.
            setResultText ("Discovery cancelled. No ranges saved.");
            return { "Hi-hat discovery cancelled.", false };
        }

        // Without a result, the runner's message becomes the failure text.
        setResultText (result.has_value() ? formatHiHatDiscoveryReport (*result) : "Discovery failed: " + message);

        // A non-empty message makes the page line an error, even when a report was shown.
        if (message.isNotEmpty())
            return { message, true };

        return { "Hi-hat discovery finished. Results are shown in the discovery section.", false };
    }

    void HiHatDiscoveryComponent::setResultText (juce::String text)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        resultEditor.setText (text, false);

        // An empty text leaves the status as it was.
        if (! resultEditor.isEmpty())
            setStatus ("Discovery result");

        // Shows the text from its first line.
        resultEditor.setCaretPosition (0);
    }

    void HiHatDiscoveryComponent::setMidiNote (int note)
    {
        // Notifies synchronously, so a changed note clears any shown result through
        // settingsChanged before this returns; an unchanged value sends nothing.
        JUCE_ASSERT_MESSAGE_THREAD
        noteSlider.setValue (juce::jlimit (0, 127, note), juce::sendNotificationSync);
    }

    int HiHatDiscoveryComponent::getPreferredHeight (int width)
    {
        // Matches resized: 164 for one row, plus 38 for each further row, and then the hint
        // height. Width 400 gives 202 + 38 = 240.
        const auto base = width >= 660 ? 164 : width >= 380 ? 202
                                           : width >= 316   ? 240
                                                            : 278;
        return hintHeightFor (width) + base;
    }

    void HiHatDiscoveryComponent::updateControls()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        const auto editable = discoveryAvailable && ! running;

        // Sliders are editable only when discovery is available and not running.
        for (auto* slider : { &noteSlider, &controllerSlider, &velocitySlider })
            slider->setEnabled (editable);

        if (running)
        {
            discoverButton.setButtonText ("Cancel");
            discoverButton.setTooltip ("Cancel hi-hat opening discovery.");
        }
        else
        {
            discoverButton.setButtonText ("Discover openings");
            discoverButton.setTooltip ("Capture the hi-hat at each value of the selected MIDI controller.");
        }

        // The button stays enabled while running so a discovery can be cancelled, even if
        // discovery has since become unavailable.
        discoverButton.setEnabled (running || discoveryAvailable);
    }

    void HiHatDiscoveryComponent::setStatus (const juce::String& text)
    {
        // The tooltip repeats the text, which a narrow label may cut off.
        statusLabel.setTooltip (text);
        statusLabel.setText (text, juce::dontSendNotification);
    }

    void HiHatDiscoveryComponent::discoverButtonClicked()
    {
        // While running, a click only asks for a cancel; running changes only when setRunning is
        // called.
        if (running)
        {
            if (onCancelRequested)
                onCancelRequested();

            return;
        }

        if (! discoveryAvailable)
            return;

        // Clearing here does not reach settingsChanged, which only slider changes run.
        resultEditor.clear();
        setStatus (startingText);

        if (onDiscoverRequested)
            onDiscoverRequested (juce::roundToInt (noteSlider.getValue()),
                                 juce::roundToInt (controllerSlider.getValue()),
                                 juce::roundToInt (velocitySlider.getValue()));
    }

    void HiHatDiscoveryComponent::settingsChanged()
    {
        // Only a shown result is cleared, with a prompt to run again; with nothing shown, changes
        // pass silently.
        if (resultEditor.isEmpty())
            return;

        resultEditor.clear();
        setStatus ("Settings changed - run discovery again.");
    }

    void HiHatDiscoveryComponent::lookAndFeelChanged()
    {
        const auto labelColour = findColour (juce::Label::textColourId);
        // The placeholder uses the label text colour at 60% alpha, so 255 becomes 153; the min
        // caps it at 255.
        const auto alpha = std::min (255L, std::lround (static_cast<float> (labelColour.getAlpha()) * 0.6f));
        resultEditor.setTextToShowWhenEmpty ("No opening ranges discovered yet.", labelColour.withAlpha (static_cast<juce::uint8> (alpha)));
    }

    void HiHatDiscoveryComponent::paint (juce::Graphics& g)
    {
        g.fillAll (panelColour);
        g.setColour (ruleColour);
        // Both rule rectangles are set in resized.
        g.fillRect (separatorBounds);
        g.fillRect (bottomRuleBounds);
    }

    void HiHatDiscoveryComponent::resized()
    {
        const auto x = 8;
        const auto w = std::max (0, getWidth() - 16);
        const auto buttonWidth = std::min (maximumButtonWidth, w);

        titleCaption.setBounds (x, 4, w, 24);
        separatorBounds = { x, 32, w, 1 };
        // The bottom rule is the last pixel row.
        bottomRuleBounds = { x, std::max (0, getHeight() - 1), w, 1 };

        const auto top = 40;
        const auto rows = controlRowsFor (getWidth());
        const auto rowY = [top] (int index)
        { return top + index * (rowHeight + rowGap); };

        // The velocity group with the button at the right end of the same row.
        const auto placeVelocityAndButton = [&] (int y)
        {
            placeGroup (velocityCaption, velocitySlider, row (x, y, w - buttonWidth - 8), velocityCaptionWidth);
            discoverButton.setBounds (x + w - buttonWidth, y, buttonWidth, rowHeight);
        };

        switch (rows)
        {
            case 1:
            {
                // One row: the note group gets 150 px, the controller 180 px, and velocity the
                // rest up to the button. At width 736, w is 720, the button is 164 px wide at x
                // 564, and controlsRight is 556. The controller starts at 166 and velocity at 354,
                // leaving it 202 px.
                discoverButton.setBounds (x + w - buttonWidth, top, buttonWidth, rowHeight);
                const auto controlsRight = x + w - buttonWidth - 8;
                placeGroup (noteCaption, noteSlider, row (x, top, std::min (150, controlsRight - x)), noteCaptionWidth);
                const auto controllerX = x + 150 + 8;
                placeGroup (controllerCaption, controllerSlider, row (controllerX, top, std::min (180, controlsRight - controllerX)), controllerCaptionWidth);
                const auto velocityX = controllerX + 180 + 8;
                placeGroup (velocityCaption, velocitySlider, row (velocityX, top, controlsRight - velocityX), velocityCaptionWidth);
                break;
            }
            case 2:
            {
                // Two rows: the note gets 45% of the first row (w 484 gives 476 * 45 / 100 = 214)
                // and the controller the rest after an 8 px gap. Velocity and the button share the
                // second row.
                const auto noteWidth = std::max (0, w - 8) * 45 / 100;
                placeGroup (noteCaption, noteSlider, row (x, rowY (0), noteWidth), noteCaptionWidth);
                placeGroup (controllerCaption, controllerSlider, row (x + noteWidth + 8, rowY (0), w - noteWidth - 8), controllerCaptionWidth);
                placeVelocityAndButton (rowY (1));
                break;
            }
            case 3:
                placeGroup (noteCaption, noteSlider, row (x, rowY (0), w), noteCaptionWidth);
                placeGroup (controllerCaption, controllerSlider, row (x, rowY (1), w), controllerCaptionWidth);
                placeVelocityAndButton (rowY (2));
                break;
            default:
                // Four rows: the button gets a full-width row of its own.
                placeGroup (noteCaption, noteSlider, row (x, rowY (0), w), noteCaptionWidth);
                placeGroup (controllerCaption, controllerSlider, row (x, rowY (1), w), controllerCaptionWidth);
                placeGroup (velocityCaption, velocitySlider, row (x, rowY (2), w), velocityCaptionWidth);
                discoverButton.setBounds (x, rowY (3), w, rowHeight);
                break;
        }

        // Bottom of the last control row: 72 for one row, 110 for two.
        const auto controlsBottom = top + rows * rowHeight + (rows - 1) * rowGap;
        const auto statusY = controlsBottom + 6;
        statusLabel.setBounds (x, statusY, w, 20);

        const auto hintHeight = hintHeightFor (getWidth());
        // The hint is pinned to the bottom and clipped when the panel is shorter than the hint.
        const auto hintY = std::max (0, getHeight() - hintHeight);
        hintLabel.setBounds (x, hintY, w, std::min (hintHeight, getHeight()));

        const auto resultY = statusY + 20 + 4;
        // The result fills the space between status and hint, with 4 px gaps; at 736 x 184 it runs
        // from 102 to 160, 58 px.
        resultEditor.setBounds (x, resultY, w, std::max (0, hintY - 4 - resultY));
    }
} // namespace kalvor::pluginhost
