#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing of the kit view's instrument pads and large buttons. */
namespace KitViewStyle
{
    /** The rounded background of an instrument pad (buttonStyle false: active means
        selected, highlighted means under the mouse) or of one of the kit view's large
        buttons (buttonStyle true). */
    void drawPadBackground (juce::Graphics& g, juce::Rectangle<float> bounds, bool active, bool highlighted, bool buttonStyle);
} // namespace KitViewStyle
