/*
 * Tints rows of the two-channel waveform mask into premultiplied ARGB pixels. tintRow turns both
 * colours into native ARGB words; on Intel builds tintEights first handles whole groups of eight
 * pixels and returns how far it got. The per-pixel tintPixel then finishes the rest, or the whole
 * row elsewhere, so both paths must keep the same formula.
 */
#include "soundeditor/MaskTint.h"

#include <algorithm>

#if JUCE_INTEL
    #include <emmintrin.h>
#endif

namespace masktint
{
    namespace
    {
        juce::uint32 componentOf (juce::uint32 argb, int shift) noexcept
        {
            // Shift 16 picks red, 8 green and 0 blue from a native ARGB word.
            return (argb >> shift) & 0xffu;
        }

        juce::uint32 tintPixel (juce::uint32 maskPixel, juce::uint32 colour0, juce::uint32 colour1) noexcept
        {
            const auto red = componentOf (maskPixel, 16);
            const auto green = componentOf (maskPixel, 8);
            // Red and green may add up to 256, so alpha is capped: 200 + 56 gives 255.
            const auto alpha = std::min (red + green, 255u);
            // Capping each component at alpha keeps the pixel validly premultiplied. For example,
            // white in both channels at red 128 and green 128 gives (32640 + 32640 + 127) / 255 =
            // 256, which is cut to alpha 255.
            const auto mix = [&] (int shift)
            { return std::min ((componentOf (colour0, shift) * red + componentOf (colour1, shift) * green + 127u) / 255u, alpha); };

            return (alpha << 24) | (mix (16) << 16) | (mix (8) << 8) | mix (0);
        }

#if JUCE_INTEL
        /** Eight pixels at a time in 16-bit lanes (red + green <= 256 keeps every sum below
            65536), division by 255 as a multiply-high that is exact over that range. Most
            of a waveform's mask is empty, and eight empty pixels are stored as they are. */
        int tintEights (const juce::uint32* mask, juce::uint32* target, int numPixels, juce::uint32 colour0, juce::uint32 colour1) noexcept
        {
            const auto splat = [] (juce::uint32 value)
            { return _mm_set1_epi16 (static_cast<short> (value)); };

            const __m128i red0 = splat (componentOf (colour0, 16)), green0 = splat (componentOf (colour0, 8)), blue0 = splat (componentOf (colour0, 0));
            const __m128i red1 = splat (componentOf (colour1, 16)), green1 = splat (componentOf (colour1, 8)), blue1 = splat (componentOf (colour1, 0));
            // A multiply-high by 0x8081 followed by the shift right by 7 in mix stands for the
            // division by 255.
            const __m128i lowByte = _mm_set1_epi32 (0xff), max = splat (255), rounding = splat (127), reciprocal = splat (0x8081);
            const __m128i zero = _mm_setzero_si128();
            int x = 0;

            // Only whole groups of eight are done here; the returned x tells the caller where the
            // per-pixel tail starts.
            for (; x + 8 <= numPixels; x += 8)
            {
                const auto first = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (mask + x));
                const auto second = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (mask + x + 4));

                // The mask bits are only 0xffff when all eight 32-bit lanes of the ORed halves are
                // zero, which means every pixel is empty; zero stays zero after tinting.
                if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_or_si128 (first, second), zero)) == 0xffff)
                {
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + x), zero);
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + x + 4), zero);
                    continue;
                }

                // Each component ends up in 16-bit lanes, pixels 0 to 3 from first and 4 to 7 from
                // second; values are at most 255, so the saturating pack never clips.
                const auto bytesAt = [&] (int shift)
                { return _mm_packs_epi32 (_mm_and_si128 (_mm_srli_epi32 (first, shift), lowByte), _mm_and_si128 (_mm_srli_epi32 (second, shift), lowByte)); };

                const auto red = bytesAt (16);
                const auto green = bytesAt (8);
                const auto alpha = _mm_min_epi16 (_mm_add_epi16 (red, green), max);
                const auto mix = [&] (__m128i c0, __m128i c1)
                {
                    const auto sum = _mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (c0, red), _mm_mullo_epi16 (c1, green)), rounding);
                    return _mm_min_epi16 (_mm_srli_epi16 (_mm_mulhi_epu16 (sum, reciprocal), 7), alpha);
                };

                // Each pixel's low half-word is blue and green, its high half-word red and alpha.
                const auto blueGreen = _mm_or_si128 (mix (blue0, blue1), _mm_slli_epi16 (mix (green0, green1), 8));
                const auto redAlpha = _mm_or_si128 (mix (red0, red1), _mm_slli_epi16 (alpha, 8));
                // Interleaving the half-words rebuilds native ARGB words: the low four lanes give
                // the first four pixels and the high four lanes give the next four.
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + x), _mm_unpacklo_epi16 (blueGreen, redAlpha));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + x + 4), _mm_unpackhi_epi16 (blueGreen, redAlpha));
            }

            return x;
        }
#endif
    } // namespace

    void tintRow (const juce::uint32* mask, juce::uint32* target, int numPixels, juce::Colour channel0, juce::Colour channel1) noexcept
    {
        // Native ARGB puts the colour components at the same shifts as the mask words.
        const auto colour0 = channel0.getPixelARGB().getNativeARGB();
        const auto colour1 = channel1.getPixelARGB().getNativeARGB();
        int x = 0;

#if JUCE_INTEL
        // Without Intel intrinsics x stays 0 and the loop below tints the whole row.
        x = tintEights (mask, target, numPixels, colour0, colour1);
#endif

        for (; x < numPixels; ++x)
            target[x] = tintPixel (mask[x], colour0, colour1);
    }
} // namespace masktint
