/*
 * Builds a custom typeface whose glyphs are filled in one character at a time, on demand. Each
 * request is checked against the embedded data through SystemFonts. A character the data lacks is
 * borrowed from an installed font, or else given the data's missing-glyph box. Every other case is
 * copied from the data's own framework typeface. The lock is held through each check and load, so
 * concurrent requests never interleave on SystemFonts' shared font state.
 */
#include "ui/style/FallbackTypeface.h"

#include "ui/style/FallbackFonts.h"

// dataTypeface is declared before systemFonts, so it is built first; that order is needed because
// its name is handed to SystemFonts.
FallbackTypeface::FallbackTypeface (const void* fontData, size_t fontDataSize)
    : dataTypeface (juce::Typeface::createSystemTypefaceFor (fontData, fontDataSize)),
      systemFonts (std::make_unique<SystemFonts> (fontData, fontDataSize, dataTypeface->getName()))
{
    // A space as the default: what the framework's typeface for font data uses.
    setCharacteristics (dataTypeface->getName(), dataTypeface->getStyle(), dataTypeface->getAscent(), L' ');
}

FallbackTypeface::~FallbackTypeface() = default;

bool FallbackTypeface::dataHasGlyph (juce::juce_wchar character)
{
    const juce::ScopedLock locked (lock);
    return systemFonts->dataHasGlyph (character);
}

// Called with the lock already held by loadGlyphIfPossible. It lays the one character out with the
// data's typeface: the first glyph number is the glyph to copy, and the second offset, where a
// following glyph would start, serves as its advance.
bool FallbackTypeface::copyGlyphFromData (juce::juce_wchar character)
{
    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    dataTypeface->getGlyphPositions (juce::String::charToString (character), glyphNumbers, offsets);

    // No glyph or no second offset means the data typeface laid out nothing, so there is nothing
    // to copy and the character stays unloaded.
    if (glyphNumbers.isEmpty() || offsets.size() < 2)
        return false;

    juce::Path outline;
    dataTypeface->getOutlineForGlyph (glyphNumbers.getFirst(), outline);
    addGlyph (character, outline, offsets[1]);
    return true;
}

bool FallbackTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    const juce::ScopedLock locked (lock);

    // Controls and blanks draw nothing: no font is looked for them.
    if (character > 0x20 && ! juce::CharacterFunctions::isWhitespace (character) && ! systemFonts->dataHasGlyph (character))
    {
        juce::Path outline;
        auto advance = 0.0f;

        // An installed font is tried first; its outline is already in the framework's units.
        if (systemFonts->loadInstalledGlyph (character, outline, advance))
        {
            addGlyph (character, outline, advance);
            return true;
        }

        // A failed installed load can stop after adding part of a contour, so the path is emptied
        // before the box is drawn into it.
        outline.clear();

        if (systemFonts->loadMissingGlyph (outline, advance))
        {
            addGlyph (character, outline, advance);
            return true;
        }
    }

    // Reached for characters the data covers, for controls and blanks, and when neither installed
    // font nor missing-glyph box could be loaded.
    return copyGlyphFromData (character);
}

juce::Typeface::Ptr makeTypefaceWithFallback (const void* fontData, size_t fontDataSize)
{
    return new FallbackTypeface (fontData, fontDataSize);
}
