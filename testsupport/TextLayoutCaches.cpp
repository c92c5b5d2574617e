#include "testsupport/TextLayoutCaches.h"

#include <juce_graphics/juce_graphics.h>

namespace kalvor::testsupport
{
    void forgetTextLayouts()
    {
        juce::Typeface::clearTypefaceCache();

        // Each drawing call keeps the layouts of its last 128 texts and offers no way to
        // clear them: drawing as many other texts pushes every earlier one out.
        constexpr int textsEachCallKeeps = 128;
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);

        for (int i = 0; i <= textsEachCallKeeps; ++i)
        {
            const auto text = "forget " + juce::String (i);
            g.drawSingleLineText (text, 0, 2);
            g.drawMultiLineText (text, 0, 2, 4);
            g.drawText (text, juce::Rectangle<float> (4.0f, 4.0f), juce::Justification::left, false);
            g.drawFittedText (text, { 4, 4 }, juce::Justification::left, 1);
        }
    }
} // namespace kalvor::testsupport
