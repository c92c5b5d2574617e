#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** A typeface made from font data that draws every character the data has a glyph for
    from the data, and every other one from an installed font that has it.

    The framework's own typeface for font data draws the data's "missing glyph" box for a
    character it lacks (Japanese, Cyrillic and most other letters, for the studio's
    embedded font); on Windows it draws nothing at all for one, as GDI fonts do not fall
    back. This one asks the system, per character and once, for an installed scalable font
    that covers it, in the order the system prefers (fontconfig's sans-serif list on Linux;
    on Windows the message font, the fonts the system links behind it, then every other
    one), and copies that font's outline in; only a character that no installed font
    covers gets the data's missing-glyph box. Outlines are scaled as the framework scales its own: one unit
    is the font's ascender-to-descender height, so the borrowed glyphs share the line's
    height and baseline.

    Thread safety: glyphs load under a lock, as the framework's typefaces do. */
class FallbackTypeface : public juce::CustomTypeface
{
public:
    /** The data must stay valid for the typeface's life (embedded resources do). */
    FallbackTypeface (const void* fontData, size_t fontDataSize);
    ~FallbackTypeface() override;

    bool loadGlyphIfPossible (juce::juce_wchar character) override;

    /** True when the font data itself has a glyph for the character. */
    bool dataHasGlyph (juce::juce_wchar character);

private:
    bool copyGlyphFromData (juce::juce_wchar character);

    class SystemFonts;

    juce::Typeface::Ptr dataTypeface;
    std::unique_ptr<SystemFonts> systemFonts;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

/** The studio's typeface for embedded font data: a FallbackTypeface, as the framework's
    typefaces for font data fall back to no other font on Linux or Windows. */
juce::Typeface::Ptr makeTypefaceWithFallback (const void* fontData, size_t fontDataSize);
