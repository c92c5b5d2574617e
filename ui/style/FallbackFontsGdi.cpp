// The installed fonts behind a FallbackTypeface on Windows, through GDI: the framework's
// typefaces there are GDI fonts that fall back to nothing, so a character the font data
// lacks would draw no ink at all.

#include "ui/style/FallbackFonts.h"

#include "app/platform/windows/WindowsText.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
    /** Fonts are made at a large em, so that GDI's integer metrics lose nothing visible. */
    constexpr LONG gdiFallbackEm = 2048;

    float gdiFixedToFloat (FIXED value)
    {
        return static_cast<float> (value.value) + static_cast<float> (value.fract) / 65536.0f;
    }

    /** The glyph's outline (cubic Bézier form, y up in device units) in the framework's
        units, and its advance; false when GDI has no outline for it. */
    bool gdiGlyphOutline (HDC dc, WORD glyph, float unit, juce::Path& path, float& advance)
    {
        static const MAT2 identity { { 0, 1 }, { 0, 0 }, { 0, 0 }, { 0, 1 } };
        constexpr UINT format = GGO_BEZIER | GGO_GLYPH_INDEX | GGO_UNHINTED;

        GLYPHMETRICS metrics {};
        const auto size = GetGlyphOutlineW (dc, glyph, format, &metrics, 0, nullptr, &identity);
        if (size == GDI_ERROR)
            return false;

        advance = static_cast<float> (metrics.gmCellIncX) * unit;
        if (size == 0)
            return true; // a glyph without ink

        std::vector<char> buffer (size);
        if (GetGlyphOutlineW (dc, glyph, format, &metrics, size, buffer.data(), &identity) == GDI_ERROR)
            return false;

        const auto point = [unit] (const POINTFX& p)
        { return juce::Point<float> (gdiFixedToFloat (p.x) * unit, -gdiFixedToFloat (p.y) * unit); };

        const auto* data = buffer.data();
        const auto* end = data + size;

        while (data + sizeof (TTPOLYGONHEADER) <= end)
        {
            TTPOLYGONHEADER header;
            std::memcpy (&header, data, sizeof (header));
            if (header.cb < sizeof (header) || data + header.cb > end)
                return false;

            path.startNewSubPath (point (header.pfxStart));
            const auto* curve = data + sizeof (header);
            const auto* contourEnd = data + header.cb;

            while (curve + offsetof (TTPOLYCURVE, apfx) <= contourEnd)
            {
                WORD type = 0, count = 0;
                std::memcpy (&type, curve + offsetof (TTPOLYCURVE, wType), sizeof (type));
                std::memcpy (&count, curve + offsetof (TTPOLYCURVE, cpfx), sizeof (count));

                std::vector<POINTFX> points (count);
                const auto* pointData = curve + offsetof (TTPOLYCURVE, apfx);
                if (pointData + count * sizeof (POINTFX) > contourEnd)
                    return false;
                std::memcpy (points.data(), pointData, count * sizeof (POINTFX));

                if (type == TT_PRIM_CSPLINE)
                {
                    for (size_t i = 0; i + 2 < points.size(); i += 3)
                        path.cubicTo (point (points[i]), point (points[i + 1]), point (points[i + 2]));
                }
                else
                {
                    for (const auto& p : points)
                        path.lineTo (point (p));
                }

                curve = pointData + count * sizeof (POINTFX);
            }

            path.closeSubPath();
            data = contourEnd;
        }

        return true;
    }

    /** The scalable families installed, in the order GDI lists them. */
    std::vector<std::wstring> gdiScalableFamilies (HDC dc)
    {
        struct Found
        {
            std::vector<std::wstring> names;
            std::set<std::wstring> seen;
        } found;

        LOGFONTW wanted {};
        wanted.lfCharSet = DEFAULT_CHARSET;

        EnumFontFamiliesExW (
            dc, &wanted, [] (const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM user) -> int
            {
                auto& result = *reinterpret_cast<Found*> (user);
                const std::wstring name (font->lfFaceName);
                const auto flags = (type & TRUETYPE_FONTTYPE) != 0 ? 0u : reinterpret_cast<const NEWTEXTMETRICEXW*> (metrics)->ntmTm.ntmFlags;
                const auto scalable = (type & TRUETYPE_FONTTYPE) != 0 || (flags & (NTM_PS_OPENTYPE | NTM_TT_OPENTYPE)) != 0;

                // Vertical faces ("@" names) and symbol fonts draw no letters.
                if (scalable && ! name.empty() && name[0] != L'@' && font->lfCharSet != SYMBOL_CHARSET && result.seen.insert (name).second)
                    result.names.push_back (name);

                return 1; },
            reinterpret_cast<LPARAM> (&found),
            0);

        return found.names;
    }

    /** The families the system links behind a face for the characters it lacks (its
        font-link list), as far as they are installed. */
    std::vector<std::wstring> gdiLinkedFamilies (const std::wstring& face)
    {
        DWORD size = 0;
        constexpr auto key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";

        if (RegGetValueW (HKEY_LOCAL_MACHINE, key, face.c_str(), RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
            return {};

        std::vector<wchar_t> text (size / sizeof (wchar_t) + 2, L'\0');
        if (RegGetValueW (HKEY_LOCAL_MACHINE, key, face.c_str(), RRF_RT_REG_MULTI_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
            return {};

        // Each entry is "file,family[,scaling...]"; an entry without a family names none.
        std::vector<std::wstring> families;
        for (const auto* entry = text.data(); *entry != L'\0'; entry += std::wcslen (entry) + 1)
        {
            const std::wstring line (entry);
            const auto comma = line.find (L',');
            if (comma == std::wstring::npos)
                continue;

            const auto next = line.find (L',', comma + 1);
            families.push_back (line.substr (comma + 1, next == std::wstring::npos ? std::wstring::npos : next - comma - 1));
        }

        return families;
    }

    std::wstring gdiMessageFontFamily()
    {
        NONCLIENTMETRICSW metrics {};
        metrics.cbSize = sizeof (metrics);
        if (! SystemParametersInfoW (SPI_GETNONCLIENTMETRICS, sizeof (metrics), &metrics, 0))
            return {};

        return metrics.lfMessageFont.lfFaceName;
    }
} // namespace

/** One memory DC with the fonts selected into it in turn; the fonts are made once each. */
struct FallbackTypeface::SystemFonts::Fonts
{
    Fonts (const void* fontData, size_t fontDataSize, const juce::String& dataFamily)
    {
        DWORD installed = 0;
        dataResource = AddFontMemResourceEx (const_cast<void*> (fontData), static_cast<DWORD> (fontDataSize), nullptr, &installed);
        dataFont = makeFont (kalvor::studio::platform::windows::wideFromUtf8 (dataFamily.toStdString()));

        // A font by that name made from something else (the data could not be installed)
        // would answer for the wrong glyphs.
        wchar_t face[LF_FACESIZE] {};
        if (dataFont != nullptr && (dc == nullptr || SelectObject (dc, dataFont) == nullptr || GetTextFaceW (dc, LF_FACESIZE, face) == 0 || juce::String (face) != dataFamily))
        {
            if (dc != nullptr)
                SelectObject (dc, GetStockObject (SYSTEM_FONT));
            DeleteObject (dataFont);
            dataFont = nullptr;
        }
    }

    ~Fonts()
    {
        if (dc != nullptr)
        {
            SelectObject (dc, GetStockObject (SYSTEM_FONT));
            DeleteDC (dc);
        }

        for (auto& [name, font] : fonts)
            DeleteObject (font);

        if (dataFont != nullptr)
            DeleteObject (dataFont);

        if (dataResource != nullptr)
            RemoveFontMemResourceEx (dataResource);
    }

    HFONT makeFont (const std::wstring& family) const
    {
        LOGFONTW font {};
        font.lfHeight = -gdiFallbackEm;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfOutPrecision = OUT_OUTLINE_PRECIS;
        font.lfQuality = PROOF_QUALITY;
        family.copy (font.lfFaceName, LF_FACESIZE - 1);
        return CreateFontIndirectW (&font);
    }

    /** The glyph of a character in the font, or nothing (the font lacks it, or the
        character needs two UTF-16 units, which GDI's look-up cannot take). */
    std::optional<WORD> glyphOf (HFONT font, juce::juce_wchar character)
    {
        if (dc == nullptr || font == nullptr || character > 0xffff || SelectObject (dc, font) == nullptr)
            return std::nullopt;

        const auto unit = static_cast<WCHAR> (character);
        WORD glyph = 0xffff;
        if (GetGlyphIndicesW (dc, &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || glyph == 0xffff || glyph == 0)
            return std::nullopt;

        return glyph;
    }

    bool outlineOf (HFONT font, WORD glyph, juce::Path& outline, float& advance)
    {
        TEXTMETRICW metrics {};
        if (dc == nullptr || font == nullptr || SelectObject (dc, font) == nullptr || ! GetTextMetricsW (dc, &metrics) || metrics.tmHeight <= 0)
            return false;

        return gdiGlyphOutline (dc, glyph, 1.0f / static_cast<float> (metrics.tmHeight), outline, advance);
    }

    /** The order fonts are tried in, found on first need. */
    const std::vector<std::wstring>& candidates()
    {
        if (! candidateOrder.has_value())
        {
            const auto installed = gdiScalableFamilies (dc);
            const std::set<std::wstring> installedSet (installed.begin(), installed.end());
            std::set<std::wstring> taken;
            candidateOrder.emplace();

            const auto take = [&] (const std::wstring& family)
            {
                if (installedSet.count (family) != 0 && taken.insert (family).second)
                    candidateOrder->push_back (family);
            };

            const auto messageFont = gdiMessageFontFamily();
            take (messageFont);
            for (const auto& linked : gdiLinkedFamilies (messageFont))
                take (linked);
            for (const auto& family : installed)
                take (family);
        }

        return *candidateOrder;
    }

    HFONT fontFor (juce::juce_wchar character)
    {
        if (const auto known = byCharacter.find (character); known != byCharacter.end())
            return known->second;

        HFONT found = nullptr;
        for (const auto& family : candidates())
        {
            auto& font = fonts[family];
            if (font == nullptr)
                font = makeFont (family);

            if (glyphOf (font, character).has_value())
            {
                found = font;
                break;
            }
        }

        return byCharacter[character] = found;
    }

    HDC dc = CreateCompatibleDC (nullptr);
    HANDLE dataResource = nullptr;
    HFONT dataFont = nullptr;
    std::map<std::wstring, HFONT> fonts;
    std::map<juce::juce_wchar, HFONT> byCharacter;
    std::optional<std::vector<std::wstring>> candidateOrder;
};

FallbackTypeface::SystemFonts::SystemFonts (const void* fontData, size_t fontDataSize, const juce::String& dataFamily)
    : fonts (std::make_unique<Fonts> (fontData, fontDataSize, dataFamily))
{
}

FallbackTypeface::SystemFonts::~SystemFonts() = default;

bool FallbackTypeface::SystemFonts::dataHasGlyph (juce::juce_wchar character)
{
    // Without the data's own GDI font, everything is drawn as the framework would.
    if (fonts->dataFont == nullptr)
        return true;

    return fonts->glyphOf (fonts->dataFont, character).has_value();
}

bool FallbackTypeface::SystemFonts::loadInstalledGlyph (juce::juce_wchar character, juce::Path& outline, float& advance)
{
    auto* font = fonts->fontFor (character);
    const auto glyph = fonts->glyphOf (font, character);
    return glyph.has_value() && fonts->outlineOf (font, *glyph, outline, advance);
}

bool FallbackTypeface::SystemFonts::loadMissingGlyph (juce::Path& outline, float& advance)
{
    // Glyph 0 is the font's own missing-glyph box.
    return fonts->outlineOf (fonts->dataFont, 0, outline, advance);
}
