/*
 * Routes the two button-drawing hooks by component ID. The add card and the group collapse buttons
 * get the pad background from drawPadBackground. The collapse buttons get centred monospaced text,
 * and the add card a large plus over an upper-cased caption. Any other ID falls through to the
 * studio controls look. The IDs are compared as fixed strings, so a button only gets these looks
 * when its component ID is set to match exactly.
 */
#include "ui/style/KitViewStyleLookAndFeel.h"

#include "app/TextCase.h"
#include "ui/style/ControlDrawing.h"
#include "ui/style/KitViewStyle.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

namespace KitViewStyle
{
    namespace
    {
        // Compared for equality; the collapse buttons are matched by prefix only, so each group
        // can carry its own suffix.
        const juce::String addSoundButtonId ("kit-add-sound");
        const juce::String groupCollapseButtonPrefix ("kit-articulation-group-collapse-");
    } // namespace

    void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto id = button.getComponentID();

        // Only the add card and the group collapse buttons sit on a pad's background; the
        // header's buttons (the kit picture) and everything else are ordinary buttons.
        if (id != addSoundButtonId && ! id.startsWith (groupCollapseButtonPrefix))
        {
            StudioControls::LookAndFeel::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
            return;
        }

        // A pressed button is drawn as an active pad, which gives it the accent outline; keyboard
        // focus counts as highlighted, so focus shows as hover does.
        drawPadBackground (g,
                           button.getLocalBounds().toFloat(),
                           shouldDrawButtonAsDown,
                           shouldDrawButtonAsHighlighted || button.hasKeyboardFocus (true),
                           true);
    }

    void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto id = button.getComponentID();

        if (id.startsWith (groupCollapseButtonPrefix))
        {
            g.setColour (StudioColours::textPrimary.withMultipliedAlpha (controldrawing::enabledAlpha (button, 0.4f)));
            g.setFont (getMonospacedFont (16.0f));
            g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
            return;
        }

        // Everything but the add card and the collapse buttons gets the base style's text.
        if (id != addSoundButtonId)
        {
            StudioControls::LookAndFeel::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
            return;
        }

        // The add card: a big "+" with the caption under it, around the middle.
        const auto width = button.getWidth();
        // Both lines are placed from the vertical middle: the plus spans middle-30 to middle+4,
        // and the caption middle+9 to middle+33. For a 120-pixel card that is 30..64 and 69..93.
        const auto middle = button.getHeight() / 2;

        // Hover brightens the whole card's text, plus and caption alike.
        g.setColour (shouldDrawButtonAsHighlighted ? StudioColours::textDim : StudioColours::textMuted);
        g.setFont (getMonospacedFont (32.0f));
        g.drawText ("+", juce::Rectangle<int> (0, middle - 30, width, 34), juce::Justification::centred, true);

        g.setFont (StudioControls::getLabelFont());
        g.drawText (textcase::upperCase (button.getButtonText()), juce::Rectangle<int> (0, middle + 9, width, 24), juce::Justification::centred, true);
    }
} // namespace KitViewStyle
