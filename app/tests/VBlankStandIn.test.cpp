#include "app/VBlankStandIn.h"

#include "testsupport/MessageLoop.h"
#include "testsupport/NativeWindows.h"

#include <gtest/gtest.h>

using kalvor::testsupport::grabNativeWindow;
using kalvor::testsupport::pumpMessagesUntil;

namespace
{
    /** A window that fills itself with one colour. */
    struct Swatch : public juce::Component
    {
        Swatch()
        {
            setOpaque (true);
            setBounds (120, 120, 200, 150);
            addToDesktop (0);
            setVisible (true);
        }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }

        juce::Colour colour = juce::Colours::red;
    };

    /** Waits until the window's own pixels, as the display has them, show the colour. */
    bool showsOnScreen (Swatch& swatch, juce::Colour colour)
    {
        return pumpMessagesUntil ([&]
                                  {
                                      const auto grab = grabNativeWindow (swatch.getPeer()->getNativeHandle());
                                      return grab.isValid() && grab.getPixelAt (100, 75) == colour; });
    }
} // namespace

// The test program holds one stand-in, as the studio does: without it, under Wine the
// window kept its first picture.
TEST (VBlankStandIn, AWindowShowsWhatItRepaints)
{
    Swatch swatch;
    ASSERT_TRUE (showsOnScreen (swatch, juce::Colours::red));

    for (const auto colour : { juce::Colours::blue, juce::Colours::yellow })
    {
        swatch.colour = colour;
        swatch.repaint();
        EXPECT_TRUE (showsOnScreen (swatch, colour)) << colour.toDisplayString (false);
    }
}
