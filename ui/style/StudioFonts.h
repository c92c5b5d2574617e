#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The studio's typeface and fonts. Every caption is set in the embedded monospaced
    typeface (Share Tech Mono); controls and views take their fonts only from here. */

/** The process-wide monospaced typeface, made from the embedded TrueType file on first
    use (from any thread) and kept until the process ends. */
juce::Typeface::Ptr getMonospacedTypeface();

/** The monospaced typeface at the given height, otherwise the framework's defaults. */
juce::Font getMonospacedFont (float height);

/** The look-and-feel's default sans-serif typeface at height 11 with extra kerning 0.08.
    The main window's style makes that typeface the monospaced one. */
juce::Font getSmallUiFont();

/** As getSmallUiFont, at height 13. */
juce::Font getUiFont();

/** Makes the monospaced typeface the look-and-feel's default sans-serif typeface, so that
    fonts that name no typeface are set in it. */
void installMonospacedTypeface (juce::LookAndFeel& lookAndFeel);

namespace StudioControls
{
    /** The caption font of the control styles, headers and most views: monospaced,
        height 11, extra kerning 0.08. */
    juce::Font getLabelFont();

    /** The button-text font of the editor styles: monospaced, height 13, extra kerning 0.08. */
    juce::Font getBodyFont();
} // namespace StudioControls
