#include "ui/style/StudioFonts.h"

#include "ui/style/FallbackTypeface.h"

#include <BinaryData.h>

namespace
{
    constexpr float captionKerning = 0.08f;

    juce::Font withCaptionKerning (juce::Font font)
    {
        font.setExtraKerningFactor (captionKerning);
        return font;
    }

    juce::Font sansSerifFont (float height)
    {
        // No typeface of its own: it resolves through the look-and-feel's default
        // sans-serif typeface when drawn.
        return withCaptionKerning (juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain));
    }

    /** The embedded typeface, made once, with the installed fonts behind it for the
        characters it has no glyph for. It goes when JUCE shuts down, together with the
        glyphs it has cached, rather than outliving the framework as a static would. */
    class EmbeddedMonospacedTypeface : private juce::DeletedAtShutdown
    {
    public:
        ~EmbeddedMonospacedTypeface() override { clearSingletonInstance(); }

        const juce::Typeface::Ptr typeface = makeTypefaceWithFallback (BinaryData::ShareTechMonoRegular_ttf,
                                                                       static_cast<size_t> (BinaryData::ShareTechMonoRegular_ttfSize));

        JUCE_DECLARE_SINGLETON (EmbeddedMonospacedTypeface, false)
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedMonospacedTypeface)
} // namespace

juce::Typeface::Ptr getMonospacedTypeface()
{
    return EmbeddedMonospacedTypeface::getInstance()->typeface;
}

juce::Font getMonospacedFont (float height)
{
    return juce::Font (getMonospacedTypeface()).withHeight (height);
}

juce::Font getSmallUiFont()
{
    return sansSerifFont (11.0f);
}

juce::Font getUiFont()
{
    return sansSerifFont (13.0f);
}

void installMonospacedTypeface (juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setDefaultSansSerifTypeface (getMonospacedTypeface());
}

namespace StudioControls
{
    juce::Font getLabelFont()
    {
        return withCaptionKerning (getMonospacedFont (11.0f));
    }

    juce::Font getBodyFont()
    {
        return withCaptionKerning (getMonospacedFont (13.0f));
    }
} // namespace StudioControls
