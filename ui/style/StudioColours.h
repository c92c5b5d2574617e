#pragma once

#include <array>
#include <juce_graphics/juce_graphics.h>

/** The colours of the studio's dark theme. Several names share a value: each names a role,
    and each drawing site uses the constant of its role.

    The constants are set during static initialisation; do not read them from other
    static initialisers. */
namespace StudioColours
{
    /** Fill of the menu bar and of the bulk-capture page's top strip. */
    extern const juce::Colour menuBarBackground;
    /** Widget background of the control styles; pressed buttons and text boxes of the editor style. */
    extern const juce::Colour widgetBackground;
    /** Outline of hovered controls; default fill of the colour scheme; scroll-bar thumbs. */
    extern const juce::Colour hoverOutline;
    /** Idle button fill; menus, lists, property rows, alert windows, idle pads. */
    extern const juce::Colour panelBackground;
    /** Main text. */
    extern const juce::Colour textPrimary;
    /** Background of the sound editor's drawing areas (waveform, chart strip, cut markers). */
    extern const juce::Colour editorBackground;
    /** Default instrument colours (an instrument takes the entry of its position modulo 6);
        also the first six swatches of the instrument colour picker. */
    extern const std::array<juce::Colour, 6> palette;
    /** The sixteen swatches of the instrument colour chooser, in order: the palette, then
        ten brighter colours ending in white. */
    extern const std::array<juce::Colour, 16> instrumentColourSwatches;
    /** Muted text and icons. */
    extern const juce::Colour textMuted;
    /** Level meter above 0.82. */
    extern const juce::Colour meterRed;
    /** Headers, toggled main-window buttons, tooltips, call-outs, selected pads, cards. */
    extern const juce::Colour headerBackground;
    /** Dark text on a light cut marker. */
    extern const juce::Colour markerTextDark;
    /** Fill under the mouse: highlighted menu items, hovered buttons and pads. */
    extern const juce::Colour highlightBackground;
    /** Level meter up to 0.58. */
    extern const juce::Colour meterGreen;
    /** Idle outlines; the bottom rule of headers and of the menu bar. */
    extern const juce::Colour outline;
    /** Secondary text: combo boxes, slider thumbs, ticks, section and table headers. */
    extern const juce::Colour textSecondary;
    /** First channel of a waveform outside the active chops. */
    extern const juce::Colour waveformOutsideChannel0;
    /** Dimmed text: menu headers, idle editor-style buttons, "NO FILE LOADED". */
    extern const juce::Colour textDim;
    /** Level meter above 0.58; notice labels. */
    extern const juce::Colour warning;
    /** Idle fill of the kit view's large buttons. */
    extern const juce::Colour kitButtonBackground;
    /** Fill of recessed wells (slider and scroll-bar tracks, meters, tick boxes). */
    extern const juce::Colour wellBackground;
    /** Focus outlines, highlighted fill, text selection, progress, selected pad outline. */
    extern const juce::Colour accent;
    /** Second channel of a waveform outside the active chops. */
    extern const juce::Colour waveformOutsideChannel1;
    /** Window background: the main window, the audio-settings dialog and the pages. */
    extern const juce::Colour windowBackground;
    /** Outline of selected cut markers; the selected group in the round-robin chart. */
    extern const juce::Colour selectionOutline;
    /** One-pixel outline of recessed wells. */
    extern const juce::Colour wellOutline;
    /** Validation errors: texts and outlines. */
    extern const juce::Colour error;
    /** Captions: property labels, menu section headers. */
    extern const juce::Colour textCaption;
    /** First channel of a waveform inside the active chops. */
    extern const juce::Colour waveformInsideChannel0;
    /** Second channel of a waveform inside the active chops. */
    extern const juce::Colour waveformInsideChannel1;
    /** Grip line across slider and range thumbs; disabled ticks. */
    extern const juce::Colour gripLine;
    /** Fade-out line of a cut marker. */
    extern const juce::Colour markerFadeLine;
    /** Idle outline of the kit view's large buttons. */
    extern const juce::Colour kitButtonOutline;

    /** Body of a cut marker in no round-robin group; legend box of a waveform inside the
        active chops (at alpha 0xeb). editorBackground moved 40/255 of the way to textDim. */
    extern const juce::Colour markerBackground;

    /** Hatching lines of cut markers: editorBackground moved a tenth of the way to textPrimary. */
    extern const juce::Colour markerHatch;
} // namespace StudioColours
