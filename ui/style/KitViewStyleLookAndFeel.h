#pragma once

#include "ui/style/StudioControlsLookAndFeel.h"

namespace KitViewStyle
{
    /** The editor style with the kit view's button looks, chosen by component ID:
        "kit-add-sound" is the add card, a large "+" above its caption on a pad's
        background; "kit-articulation-group-collapse-..." buttons show their text as given
        on a pad's background; every other button keeps the editor look. */
    class LookAndFeel : public StudioControls::LookAndFeel
    {
    public:
        LookAndFeel() = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };
} // namespace KitViewStyle
