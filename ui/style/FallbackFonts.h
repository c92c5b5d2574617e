#pragma once

#include "ui/style/FallbackTypeface.h"

#include <memory>

/** The platform's side of a FallbackTypeface: which characters the font data has, and
    where the outline of one it lacks comes from. One implementation per platform
    (FallbackFontsFontconfig.cpp, FallbackFontsGdi.cpp); called under the typeface's lock.

    Outlines are in the framework's glyph units: y grows downwards from the baseline, one
    unit is the face's ascender-to-descender height. */
class FallbackTypeface::SystemFonts
{
public:
    SystemFonts (const void* fontData, size_t fontDataSize, const juce::String& dataFamily);
    ~SystemFonts();

    bool dataHasGlyph (juce::juce_wchar character);

    /** The character's outline and advance from an installed font that has it, in the
        order the system prefers; false when none has it. */
    bool loadInstalledGlyph (juce::juce_wchar character, juce::Path& outline, float& advance);

    /** The data's own missing-glyph outline, where the framework's typeface for the data
        would draw nothing for a character it lacks; false where it draws the box itself. */
    bool loadMissingGlyph (juce::Path& outline, float& advance);

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts;
};
