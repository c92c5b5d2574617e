/*
 * Paints a component into an offscreen image through a renderer that notes each glyph's number,
 * font, position and colour, then rebuilds readable text from those notes. Glyph numbers are
 * mapped back to characters through a per-typeface table. Glyphs are grouped into runs: a glyph
 * joins the previous run when it sits on the same baseline and to the right of the previous glyph.
 * Missing spaces are put back by dividing each horizontal gap by the font's space width.
 */
#include "testsupport/DrawnText.h"

#include <cmath>
#include <map>

namespace kalvor::testsupport
{
    namespace
    {
        // One glyph as the renderer was asked to draw it, with the font and colour in effect at
        // that moment.
        struct RecordedGlyph
        {
            int glyph = 0;
            juce::Font font;
            juce::Point<float> position;
            juce::Colour colour;
        };

        /** The software renderer, noting every glyph it is asked to draw. */
        class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
        {
        public:
            RecordingRenderer (const juce::Image& image, std::vector<RecordedGlyph>& glyphsToFill)
                : juce::LowLevelGraphicsSoftwareRenderer (image),
                  glyphs (glyphsToFill)
            {
            }

            void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
            {
                // The glyph's own transform is combined with the renderer's current transform, so
                // the recorded translation is in the painted image's coordinates. The renderer's
                // drawGlyph is still called, so the image is drawn as usual.
                const auto placed = stack->transform.getTransformWith (transform);
                glyphs.push_back ({ glyphNumber, stack->font, { placed.getTranslationX(), placed.getTranslationY() }, stack->fillType.colour });
                juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
            }

        private:
            std::vector<RecordedGlyph>& glyphs;
        };

        /** The character behind a glyph of a font: printable ASCII and the ellipsis. */
        juce::juce_wchar characterOf (const juce::Font& font, int glyph)
        {
            // Cache keyed by typeface name and style: each typeface's table is built once per
            // process and then reused.
            static std::map<juce::String, std::map<int, juce::juce_wchar>> byTypeface;
            auto& characters = byTypeface[font.getTypefaceName() + "/" + font.getTypefaceStyle()];

            if (characters.empty())
            {
                juce::String all;
                // Characters 33 to 126 are printable ASCII without the space; the ellipsis is
                // added after them.
                for (juce::juce_wchar c = 33; c < 127; ++c)
                    all += juce::String::charToString (c);
                all += juce::String::charToString (0x2026);

                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                font.getGlyphPositions (all, glyphs, offsets);

                // Both bounds are checked because the font may return a different number of glyphs
                // than there are characters. emplace keeps the first character when two characters
                // share a glyph number.
                for (int i = 0; i < glyphs.size() && i < all.length(); ++i)
                    characters.emplace (glyphs[i], all[i]);
            }

            const auto found = characters.find (glyph);
            // A glyph that is not in the table comes back as '?'.
            return found != characters.end() ? found->second : juce::juce_wchar ('?');
        }
    } // namespace

    std::vector<DrawnText> drawnTexts (juce::Component& component)
    {
        std::vector<RecordedGlyph> glyphs;
        // Each size is at least 1, so a component of zero width or height still gets a 1x1 image.
        // The image starts cleared.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);

        {
            // The renderer and the Graphics are scoped, so painting is over before the recorded
            // glyphs are read.
            RecordingRenderer renderer (image, glyphs);
            juce::Graphics g (renderer);
            component.paintEntireComponent (g, true);
        }

        std::vector<DrawnText> texts;
        float expectedX = 0.0f;
        float lastGlyphX = 0.0f;

        for (const auto& glyph : glyphs)
        {
            const auto character = characterOf (glyph.font, glyph.glyph);
            const auto advance = glyph.font.getStringWidthFloat (juce::String::charToString (character));
            // Clamped to at least 1 so that the gap-to-spaces division below never divides by
            // zero.
            const auto spaceWidth = juce::jmax (1.0f, glyph.font.getStringWidthFloat (" "));
            auto* current = texts.empty() ? nullptr : &texts.back();

            // Kerning can pull a glyph well into the previous one's advance ("Te"), but
            // the glyphs of one run still move rightwards.
            const auto continues = current != nullptr
                                   && std::abs (glyph.position.y - current->start.y) < 0.5f
                                   && glyph.position.x > lastGlyphX;

            if (! continues)
            {
                // A new run starts at this glyph, with empty text and zero width.
                texts.push_back ({ {}, glyph.position, 0.0f, glyph.colour, glyph.font.getHeight(), glyph.font.getHorizontalScale() });
                current = &texts.back();
            }
            else
            {
                const auto gap = glyph.position.x - expectedX;
                // Rounded gap in space widths. Example: the previous advance ends at 40, the glyph
                // is at 52 and a space is 6 wide, so 12 / 6 puts back 2 spaces. A negative gap
                // from kerning rounds to zero or below and adds nothing.
                for (auto spaces = juce::roundToInt (gap / spaceWidth); spaces > 0; --spaces)
                    current->text += " ";
            }

            current->text += juce::String::charToString (character);
            // Holds the smallest horizontal scale among the run's glyphs.
            current->horizontalScale = juce::jmin (current->horizontalScale, glyph.font.getHorizontalScale());
            expectedX = glyph.position.x + advance;
            lastGlyphX = glyph.position.x;
            // Measured from the run's start to the end of the last glyph's advance. Example: start
            // 10, last glyph at 40 with advance 7, width 37.
            current->width = expectedX - current->start.x;
        }

        return texts;
    }

    juce::StringArray drawnTextLines (juce::Component& component)
    {
        juce::StringArray lines;

        for (const auto& text : drawnTexts (component))
            lines.add (text.text);

        return lines;
    }
} // namespace kalvor::testsupport
