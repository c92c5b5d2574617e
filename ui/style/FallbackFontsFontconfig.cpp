// The installed fonts behind a FallbackTypeface on Linux: fontconfig says, per character,
// which scalable sans-serif font covers it, and FreeType reads the outline.

#include "ui/style/FallbackFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <map>
#include <string>

namespace
{
    /** A glyph outline in the framework's units: y grows downwards, one unit is the face's
        ascender-to-descender height. */
    class OutlineToPath
    {
    public:
        // `scale` turns FreeType's unscaled font units into the framework's units; the path is
        // filled in place.
        OutlineToPath (juce::Path& destination, float unitScale) : path (destination), scale (unitScale) {}

        bool convert (FT_Outline& outline)
        {
            // Each callback gets this object back through the user pointer and returns 0, so
            // decomposition never stops on its own account.
            FT_Outline_Funcs functions {};
            functions.move_to = [] (const FT_Vector* to, void* user)
            { return static_cast<OutlineToPath*> (user)->moveTo (*to); };
            functions.line_to = [] (const FT_Vector* to, void* user)
            { return static_cast<OutlineToPath*> (user)->lineTo (*to); };
            functions.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
            { return static_cast<OutlineToPath*> (user)->conicTo (*control, *to); };
            functions.cubic_to = [] (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
            { return static_cast<OutlineToPath*> (user)->cubicTo (*control1, *control2, *to); };

            // A nonzero result is an error, but the contour already begun is still closed before
            // reporting.
            const auto failed = FT_Outline_Decompose (&outline, &functions, this) != 0;

            // FreeType begins each contour with move_to but never marks its end, so an open
            // contour is closed here and in moveTo.
            if (started)
                path.closeSubPath();

            return ! failed;
        }

    private:
        // FreeType's y grows upwards and the framework's downwards, hence the minus sign. For
        // example, with a scale of 1/2048, the point (1024, 1536) becomes (0.5, -0.75).
        juce::Point<float> point (const FT_Vector& v) const { return { static_cast<float> (v.x) * scale, -static_cast<float> (v.y) * scale }; }

        int moveTo (const FT_Vector& to)
        {
            if (started)
                path.closeSubPath();

            path.startNewSubPath (point (to));
            started = true;
            return 0;
        }

        int lineTo (const FT_Vector& to)
        {
            path.lineTo (point (to));
            return 0;
        }

        int conicTo (const FT_Vector& control, const FT_Vector& to)
        {
            // FreeType's conic segment is a quadratic Bézier.
            path.quadraticTo (point (control), point (to));
            return 0;
        }

        int cubicTo (const FT_Vector& control1, const FT_Vector& control2, const FT_Vector& to)
        {
            path.cubicTo (point (control1), point (control2), point (to));
            return 0;
        }

        juce::Path& path;
        float scale;
        bool started = false;
    };

    /** Loads a glyph's outline and advance in the framework's units; false for a face
        without an outline for it (a bitmap-only face, say). */
    bool loadOutline (FT_Face face, FT_UInt glyphIndex, juce::Path& path, float& advance)
    {
        // FT_LOAD_NO_SCALE keeps the outline and advance in font units, so dividing by the face
        // height gives framework units. Hinting, embedded bitmaps and the face's transform are
        // left out.
        constexpr FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING;

        if (FT_Load_Glyph (face, glyphIndex, flags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        // FreeType's descender is negative, so this sums both extents. For example, 1900 - (-500)
        // = 2400, and an advance of 1200 becomes 0.5.
        const auto height = static_cast<float> (face->ascender - face->descender);
        if (height <= 0.0f)
            return false;

        const auto scale = 1.0f / height;
        advance = static_cast<float> (face->glyph->metrics.horiAdvance) * scale;
        return OutlineToPath (path, scale).convert (face->glyph->outline);
    }
} // namespace

/** The FreeType faces of the font data and of the installed fonts borrowed from. */
struct FallbackTypeface::SystemFonts::Fonts
{
    Fonts (const void* data, size_t size)
    {
        // On failure, `library` or `dataFace` stays null. Later calls check both, so dataHasGlyph
        // then answers false and findFace answers null. The memory face reads the caller's buffer
        // for as long as it lives.
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
        else if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (size), 0, &dataFace) != 0)
            dataFace = nullptr;
    }

    ~Fonts()
    {
        // `faces` owns every opened face; byCharacter only points into it, so each face is
        // released once. The library goes last because the faces belong to it.
        for (auto& [key, face] : faces)
            if (face != nullptr)
                FT_Done_Face (face);

        if (dataFace != nullptr)
            FT_Done_Face (dataFace);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool dataHasGlyph (juce::juce_wchar character) const
    {
        // Glyph index 0 is the missing glyph, so any nonzero index means the data covers the
        // character.
        return dataFace != nullptr && FT_Get_Char_Index (dataFace, static_cast<FT_ULong> (character)) != 0;
    }

    /** An installed face with a glyph for the character, or null; asked once per character. */
    FT_Face faceFor (juce::juce_wchar character)
    {
        // Null answers are cached too, so a character no installed font has is searched only once.
        if (const auto known = byCharacter.find (character); known != byCharacter.end())
            return known->second;

        return byCharacter[character] = findFace (character);
    }

    FT_Face findFace (juce::juce_wchar character)
    {
        if (library == nullptr)
            return nullptr;

        // The pattern asks for a scalable sans-serif font covering the character; both
        // substitution steps fill in the configuration's defaults before sorting.
        auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif"));
        auto* characters = FcCharSetCreate();

        if (pattern == nullptr || characters == nullptr)
        {
            if (pattern != nullptr)
                FcPatternDestroy (pattern);
            if (characters != nullptr)
                FcCharSetDestroy (characters);
            return nullptr;
        }

        FcCharSetAddChar (characters, static_cast<FcChar32> (character));
        FcPatternAddCharSet (pattern, FC_CHARSET, characters);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;
        // With trimming off, FcFontSort returns the fonts in order of preference, and the loop
        // stops at the first usable one.
        auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
        FT_Face found = nullptr;

        for (int i = 0; sorted != nullptr && i < sorted->nfont && found == nullptr; ++i)
        {
            auto* font = sorted->fonts[i];
            FcCharSet* coverage = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            FcBool scalable = FcFalse;

            // Fonts are skipped when their coverage lacks the character, when they have no file,
            // or when they are marked not scalable; a font with no scalable property is still
            // tried.
            if (FcPatternGetCharSet (font, FC_CHARSET, 0, &coverage) != FcResultMatch || ! FcCharSetHasChar (coverage, static_cast<FcChar32> (character))
                || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch
                || (FcPatternGetBool (font, FC_SCALABLE, 0, &scalable) == FcResultMatch && ! scalable))
                continue;

            // The index stays 0 when the pattern has none, which is the file's first face.
            FcPatternGetInteger (font, FC_INDEX, 0, &index);

            // A font is taken only when FreeType itself maps the character to a glyph. Otherwise
            // the search moves on, and the opened face stays in `faces` for reuse.
            if (auto* face = openFace (reinterpret_cast<const char*> (file), index); face != nullptr && FT_Get_Char_Index (face, static_cast<FT_ULong> (character)) != 0)
                found = face;
        }

        if (sorted != nullptr)
            FcFontSetDestroy (sorted);

        FcCharSetDestroy (characters);
        FcPatternDestroy (pattern);
        return found;
    }

    FT_Face openFace (const std::string& file, int index)
    {
        // The index keeps apart faces from one collection file, for example "fonts.ttc#0" and
        // "fonts.ttc#1".
        const auto key = file + "#" + std::to_string (index);

        if (const auto open = faces.find (key); open != faces.end())
            return open->second;

        FT_Face face = nullptr;
        // A failed open is cached as null, so a broken file is not opened again.
        if (FT_New_Face (library, file.c_str(), index, &face) != 0)
            face = nullptr;

        return faces[key] = face;
    }

    FT_Library library = nullptr;
    FT_Face dataFace = nullptr;
    std::map<std::string, FT_Face> faces;
    std::map<juce::juce_wchar, FT_Face> byCharacter;
};

// The family name is not needed here.
FallbackTypeface::SystemFonts::SystemFonts (const void* fontData, size_t fontDataSize, const juce::String&)
    : fonts (std::make_unique<Fonts> (fontData, fontDataSize))
{
}

FallbackTypeface::SystemFonts::~SystemFonts() = default;

bool FallbackTypeface::SystemFonts::dataHasGlyph (juce::juce_wchar character)
{
    return fonts->dataHasGlyph (character);
}

bool FallbackTypeface::SystemFonts::loadInstalledGlyph (juce::juce_wchar character, juce::Path& outline, float& advance)
{
    auto* face = fonts->faceFor (character);
    // faceFor returns only a face in which the character has a nonzero glyph index.
    return face != nullptr && loadOutline (face, FT_Get_Char_Index (face, static_cast<FT_ULong> (character)), outline, advance);
}

bool FallbackTypeface::SystemFonts::loadMissingGlyph (juce::Path&, float&)
{
    // The framework's FreeType typeface draws the data's own box (glyph 0) itself.
    return false;
}
