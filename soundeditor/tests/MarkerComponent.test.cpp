/*
 * Tests how MarkerComponent draws its label strip, body, playing frame and name, by rendering
 * markers to images and comparing pixels with colours worked out the same way or with a strip
 * drawn separately by expectedStrip. makeChop and makeMarker give a chop starting at sample 1000
 * and a 120-pixel-high marker at 48 kHz in group 2, coloured by velocity; stripMatches compares a
 * render's bottom 22 rows with that strip. The playing test relies on a single playing marker
 * across all instances. WaveformScene lays markers over a WaveformRenderer in proportion to time
 * for a snapshot and colour checks.
 */
#include "soundeditor/MarkerComponent.h"
#include "soundeditor/VelocityScale.h"
#include "soundeditor/WaveformRenderer.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/Snapshots.h"
#include "testsupport/SyntheticAudio.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <gtest/gtest.h>

using namespace kalvor::testsupport;

namespace
{
    constexpr int markerHeight = 120;

    // end is kept equal to start plus length; the default 4800 samples is 100 ms at the 48 kHz
    // rate makeMarker sets.
    std::shared_ptr<Track::Chop> makeChop (double level, int rrShift, bool active = true, int length = 4800)
    {
        auto chop = std::make_shared<Track::Chop>();
        chop->start = 1000;
        chop->length = length;
        chop->end = chop->start + length;
        chop->level = level;
        chop->rrShift = rrShift;
        chop->active = active;
        return chop;
    }

    std::unique_ptr<MarkerComponent> makeMarker (int width, std::shared_ptr<Track::Chop> chop, int velocity = 100)
    {
        auto marker = std::make_unique<MarkerComponent>();
        marker->chop = std::move (chop);
        // Group 2 gives the tinted body; the body test sets -1 to get the plain marker background.
        marker->group = 2;
        marker->velocity = velocity;
        marker->colour = velocityToColour (velocity);
        marker->sampleRate = 48000.0;
        marker->setSize (width, markerHeight);
        return marker;
    }

    /** The label strip as it must look: strip colour, velocity on the left, shift on the right. */
    juce::Image expectedStrip (int width, juce::Colour strip, juce::Colour text, const juce::String& left, const juce::String& right)
    {
        juce::Image image (juce::Image::ARGB, width, 22, true);
        juce::Graphics g (image);
        g.fillAll (strip);
        g.setColour (text);
        g.setFont (getMonospacedFont (16.0f));
        // Text is inset 6 pixels on each side over the top 21 rows; max keeps the width from going
        // negative for markers under 12 pixels wide.
        const juce::Rectangle<int> area { 6, 0, std::max (width - 12, 0), 21 };
        g.drawText (left, area, juce::Justification::centredLeft, false);
        g.drawText (right, area, juce::Justification::centredRight, false);
        return image;
    }

    bool stripMatches (const juce::Image& marker, const juce::Image& strip)
    {
        // Column 0 is skipped because the marker draws its cut line there; strip rows are matched
        // against the marker's rows 98 to 119.
        for (int y = 0; y < 22; ++y)
            for (int x = 1; x < strip.getWidth(); ++x)
                if (! coloursMatch (marker.getPixelAt (x, markerHeight - 22 + y), strip.getPixelAt (x, y)))
                    return false;
        return true;
    }
} // namespace

TEST (MarkerComponent, LabelsShowVelocityAndShiftAsWidthAllows)
{
    const auto strip = velocityToColour (100);
    const auto dark = StudioColours::markerTextDark;

    struct Case
    {
        int width;
        double level;
        int shift;
        const char* left;
        const char* right;
    };

    // The velocity label appears from 60 pixels wide, the shift label only from 104, nothing at
    // 30. The velocity is 127 x 10^(level / 40) truncated: -6 dB gives 127 x 0.708 = 89.9, shown
    // as "89", and -40 dB gives 12.7, shown as "12".
    for (const auto& [width, level, shift, left, right] : { Case { 30, -12.0, 0, "", "" },
                                                            Case { 60, -12.0, 3, "63", "" }, // 127 x 10^-0.3 = 63.65, truncated
                                                            Case { 103, 0.0, 3, "127", "" },
                                                            Case { 104, 0.0, 3, "127", "rr +3" },
                                                            Case { 140, -40.0, 0, "12", "rr 0" },
                                                            Case { 140, -6.0, -1, "89", "rr -1" } })
    {
        auto marker = makeMarker (width, makeChop (level, shift));
        EXPECT_TRUE (stripMatches (renderComponent (*marker), expectedStrip (width, strip, dark, left, right))) << width << " " << left << " " << right;
    }

    // An inactive chop dims the strip 60% toward the editor background, draws its text in textDim
    // and shows "off" instead of the shift.
    auto off = makeMarker (140, makeChop (-6.0, 2, false));
    const auto dimmed = velocityToColour (100).interpolatedWith (StudioColours::editorBackground, 0.6f);
    EXPECT_TRUE (stripMatches (renderComponent (*off), expectedStrip (140, dimmed, StudioColours::textDim, "89", "off")));
}

TEST (MarkerComponent, BodyColoursSelectionShadeAndCutLine)
{
    const auto colour = velocityToColour (100);
    // The expected body: the velocity colour taken 35% toward textSecondary, then the editor
    // background taken 19% toward that.
    const auto base = StudioColours::editorBackground.interpolatedWith (colour.interpolatedWith (StudioColours::textSecondary, 0.35f), 0.19f);

    auto marker = makeMarker (30, makeChop (-3.0, 0));
    auto image = renderComponent (*marker);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 10), colour)); // the cut line
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 10), base));
    // The 10-pixel shade lies along the right edge of this 30-pixel marker, reaching column 28 but
    // not column 19.
    EXPECT_FALSE (coloursMatch (image.getPixelAt (28, 10), base)); // inside the 10-pixel shade
    EXPECT_TRUE (coloursMatch (image.getPixelAt (19, 10), base));

    auto narrow = makeMarker (9, makeChop (-3.0, 0));
    EXPECT_TRUE (coloursMatch (renderComponent (*narrow).getPixelAt (8, 10), base)); // 9 / 3 is below 4: no shade

    // Selection blends the base 60% toward wellBackground, and being primary as well raises that
    // to 80%.
    marker->selected = true;
    EXPECT_TRUE (coloursMatch (renderComponent (*marker).getPixelAt (10, 10), base.interpolatedWith (StudioColours::wellBackground, 0.6f)));
    marker->primary = true;
    EXPECT_TRUE (coloursMatch (renderComponent (*marker).getPixelAt (10, 10), base.interpolatedWith (StudioColours::wellBackground, 0.8f)));

    marker->group = -1;
    marker->selected = marker->primary = false;
    EXPECT_TRUE (coloursMatch (renderComponent (*marker).getPixelAt (10, 10), StudioColours::markerBackground));

    // Off: hatching on a clear body, a dimmed cut line, no fade ramp.
    auto off = makeMarker (60, makeChop (-3.0, 0, false));
    off->fadeWidth = 30;
    image = renderComponent (*off);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 10), colour.interpolatedWith (StudioColours::editorBackground, 0.6f)));
    int hatch = 0, clear = 0;
    // Row 50 from column 2, clear of the cut line, is counted for hatch pixels and fully
    // transparent ones; hatch pixels are compared at full alpha with a tolerance of 40 so partly
    // covered ones still count, and the loose limits leave the hatch spacing free.
    for (int x = 2; x < 60; ++x)
    {
        const auto pixel = image.getPixelAt (x, 50);
        hatch += pixel.getAlpha() > 0 && coloursMatch (pixel.withAlpha (1.0f), StudioColours::markerHatch, 40) ? 1 : 0;
        clear += pixel.getAlpha() == 0 ? 1 : 0;
    }
    EXPECT_GT (hatch, 5);
    EXPECT_GT (clear, 20);
}

TEST (MarkerComponent, OnlyOneMarkerPlaysAndTheHighlightEndsByItself)
{
    auto first = makeMarker (200, makeChop (-3.0, 0, true, 4800)); // 100 ms
    auto second = makeMarker (200, makeChop (-3.0, 0, true, 48)); // 1 ms: under 2 ms plays for 1 ms

    // Rendered before playing, so the frame pixels can be compared with the same pixels unlit.
    const auto before = renderComponent (*first);
    first->setPlaying (true);
    EXPECT_TRUE (first->isPlaying());
    EXPECT_EQ (first->getPlayDuration(), 100);
    EXPECT_EQ (MarkerComponent::getPlayingMarker(), first.get());

    // The marching frame: black under a pulsing accent-blue dash along the edges.
    const auto playingImage = renderComponent (*first);
    // Dashes of 4 and gaps of 4 march along the top edge: some pixel of any 8 is blue. The
    // dashes move with the time since the start, which a loaded machine stretches, and a
    // dash that starts between two pixels covers three whole ones and parts of two more.
    int blue = 0, black = 0;
    for (int x = 2; x < 10; ++x)
    {
        const auto pixel = playingImage.getPixelAt (x, 2);
        blue += pixel.getBlue() > pixel.getRed() + 60 ? 1 : 0;
        // A pixel counts as black when it is under half as bright as it was before playing.
        black += pixel.getBrightness() < before.getPixelAt (x, 2).getBrightness() * 0.5f ? 1 : 0;
    }
    EXPECT_GE (blue, 2);
    EXPECT_GE (black + blue, 3) << "blue " << blue << ", black " << black;
    EXPECT_TRUE (coloursMatch (playingImage.getPixelAt (100, 60), before.getPixelAt (100, 60)));
    saveSnapshot (playingImage, "marker-playing");

    second->setPlaying (true);
    // Starting the second marker stops the first, since only one marker plays at a time.
    EXPECT_FALSE (first->isPlaying());
    EXPECT_EQ (second->getPlayDuration(), 1);
    EXPECT_EQ (MarkerComponent::getPlayingMarker(), second.get());

    // Nothing stops the second marker here; its 1 ms highlight must end from the message loop
    // alone, which also clears the playing marker.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! second->isPlaying(); }));
    EXPECT_EQ (MarkerComponent::getPlayingMarker(), nullptr);

    first->setPlaying (true);
    first.reset(); // a destroyed marker is no longer the playing one
    EXPECT_EQ (MarkerComponent::getPlayingMarker(), nullptr);
}

TEST (MarkerComponent, ShowsItsNameWhenAsked)
{
    auto chop = makeChop (-3.0, 0);
    chop->namePrefix = "snare_";
    chop->nameNumber = "07";
    // With no file name the display name joins prefix and number; once fileName is set it is used
    // instead.
    EXPECT_EQ (MarkerComponent::displayName (*chop), "snare_07");
    chop->fileName = "snare_07.wav";
    EXPECT_EQ (MarkerComponent::displayName (*chop), "snare_07.wav");

    auto marker = makeMarker (150, chop);
    const auto without = renderComponent (*marker);
    marker->showName = true;
    const auto with = renderComponent (*marker);

    int changed = 0;
    // Rows 4 to 23 between x 6 and 143, inside the 150-pixel marker, are compared; a drawn name
    // changes more than 20 of those pixels.
    for (int y = 4; y < 24; ++y)
        for (int x = 6; x < 144; ++x)
            changed += coloursMatch (with.getPixelAt (x, y), without.getPixelAt (x, y)) ? 0 : 1;
    EXPECT_GT (changed, 20);
}

namespace
{
    /** A track's waveform with its cut markers, laid out and drawn the way the waveform view
        does: audio inside active chops in the inside style, the rest in the outside style. */
    class WaveformScene : public juce::Component
    {
    public:
        WaveformScene (std::shared_ptr<juce::AudioBuffer<float>> audio, double rate)
            : buffer (std::move (audio)),
              sampleRate (rate)
        {
            renderer.setSource (buffer, static_cast<float> (sampleRate));
            // Opaque because paint fills the whole area with the editor background.
            setOpaque (true);
        }

        MarkerComponent& addMarker (std::shared_ptr<Track::Chop> chop, int velocity)
        {
            // The returned reference stays valid as more markers are added, since the vector moves
            // only the owning pointers.
            auto& marker = *markers.emplace_back (std::make_unique<MarkerComponent>());
            marker.chop = std::move (chop);
            // A positive velocity gives group 0 and its velocity colour; zero or below gives group
            // -1 and the dim text colour.
            marker.group = velocity > 0 ? 0 : -1;
            marker.velocity = velocity;
            marker.colour = velocity > 0 ? velocityToColour (velocity) : StudioColours::textDim;
            marker.sampleRate = sampleRate;
            marker.fadeOutSeconds = 0.02f;
            marker.setInterceptsMouseClicks (false, false);
            addAndMakeVisible (marker);
            return marker;
        }

        void resized() override
        {
            // Time maps linearly to pixels: for the 3-second, 1200-pixel snapshot that is 400
            // pixels a second, so a chop at 6000 samples (0.125 s) starts at x 50, 19000 samples
            // become 158 pixels (never under 10), and a 0.02 s fade becomes 8 pixels.
            const auto seconds = buffer->getNumSamples() / sampleRate;
            const auto pixelsPerSecond = getWidth() / seconds;

            for (auto& marker : markers)
            {
                const auto x = static_cast<int> (std::lround (marker->chop->start / sampleRate * pixelsPerSecond));
                const auto width = std::max (10, static_cast<int> (marker->chop->length / sampleRate * pixelsPerSecond));
                marker->fadeWidth = static_cast<int> (marker->fadeOutSeconds / seconds * getWidth());
                marker->setBounds (x, 0, width, getHeight());
            }
        }

        void paint (juce::Graphics& g) override { g.fillAll (StudioColours::editorBackground); }

        void paintOverChildren (juce::Graphics& g) override
        {
            // Built in marker order: active bounds are added and inactive ones subtracted, so
            // where bounds overlap the later marker decides.
            juce::RectangleList<int> active;
            for (auto& marker : markers)
                if (marker->chop->active)
                    active.add (marker->getBounds());
                else
                    active.subtract (marker->getBounds());

            const auto seconds = buffer->getNumSamples() / sampleRate;
            {
                // The first pass draws style 0 outside the active areas and the second draws style
                // 1 clipped to them, each in its own saved state so neither clip reaches the
                // outline drawing.
                juce::Graphics::ScopedSaveState state (g);
                for (const auto& area : active)
                    g.excludeClipRegion (area);
                renderer.draw (g, getLocalBounds(), 0.0, seconds, 1.0, 0);
            }
            {
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (active);
                renderer.draw (g, getLocalBounds(), 0.0, seconds, 1.0, 1);
            }

            // Outlines are drawn last so they sit above the waveform, and only around selected
            // markers that are active.
            g.setColour (StudioColours::selectionOutline);
            for (auto& marker : markers)
                if (marker->selected && marker->chop->active)
                    g.drawRect (marker->getBounds(), 1);
        }

        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        double sampleRate;
        WaveformRenderer renderer;
        std::vector<std::unique_ptr<MarkerComponent>> markers;
    };
} // namespace

TEST (MarkerComponent, WaveformWithMarkersSnapshot)
{
    constexpr double rate = 48000.0;
    WaveformScene scene (makeDrumHitsBuffer (2, static_cast<int> (rate * 3), rate, 2.0), rate);

    // Hits start at 6000, 30000, 54000, ... (a quarter interval in, then every half second).
    struct Hit
    {
        int start;
        double level;
        int shift;
        bool active;
        int velocity;
    };

    for (const auto& [start, level, shift, active, velocity] : { Hit { 6000, -9.0, 0, true, 127 }, Hit { 30000, -20.0, 1, true, 64 }, Hit { 54000, -30.0, 0, false, 24 }, Hit { 78000, -3.0, -1, true, 127 }, Hit { 102000, -15.0, 0, true, 88 } })
    {
        auto chop = std::make_shared<Track::Chop>();
        chop->start = start;
        // 19000-sample chops are shorter than the 24000-sample spacing, so no two markers overlap.
        chop->length = 19000;
        chop->end = start + 19000;
        chop->level = level;
        chop->rrShift = shift;
        chop->active = active;
        scene.addMarker (chop, velocity);
    }

    scene.markers[1]->selected = true;
    scene.markers[1]->primary = true;
    // Sized after the markers are added, so resized lays all of them out.
    scene.setSize (1200, 180);
    scene.markers[3]->setPlaying (true);

    const auto image = renderComponent (scene);
    saveSnapshot (image, "waveform-with-markers");

    // Each marker's cut line and label strip in its group colour; the inactive one dimmed.
    for (size_t i = 0; i < scene.markers.size(); ++i)
    {
        const auto& marker = *scene.markers[i];
        // The pixel 14 rows above the bottom lies in the 22-row label strip, at the marker's
        // horizontal centre.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (marker.getX() + marker.getWidth() / 2, 180 - 14), marker.getLineColour())) << i;
    }

    // Outside the chops the waveform is in the outside style, inside active chops in the inside one.
    auto outsideStyle = 0, insideStyle = 0;
    for (int y = 0; y < 180; ++y)
    {
        // Column 20 lies before the first marker at x 50; the inside column sits 5 pixels into
        // that first, active marker.
        outsideStyle += coloursMatch (image.getPixelAt (20, y), StudioColours::waveformOutsideChannel0, 8) ? 1 : 0;
        insideStyle += coloursMatch (image.getPixelAt (scene.markers[0]->getX() + 5, y), StudioColours::waveformInsideChannel0, 8) ? 1 : 0;
    }
    EXPECT_EQ (outsideStyle, 0); // silence before the first hit: only the centre line
    EXPECT_GT (insideStyle, 20);
}
