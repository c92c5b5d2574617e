/*
 * Builds the finish textures procedurally and supplies the shared gradients and floor shadow that
 * the drawing code uses. The noise is a chain: an integer hash gives lattice values, valueNoise
 * blends them smoothly, and fractalNoise sums octaves of it. Each finish's pixel function combines
 * several such fields with its own fixed seeds. paintTexture evaluates a pixel function at every
 * pixel of a pictureSize square image. Because the seeds are constants, each finish comes out
 * identical on every call. cylinderShading and chromeGradient only build gradients, which the
 * caller must set on the Graphics before filling.
 */
#include "resources/generator/Finishes.h"

#include <cmath>
#include <cstdint>

namespace picturegen
{
    namespace
    {
        std::uint32_t hash (int x, int y, std::uint32_t seed)
        {
            auto h = static_cast<std::uint32_t> (x) * 374761393u + static_cast<std::uint32_t> (y) * 668265263u + seed * 2246822519u;
            h = (h ^ (h >> 13)) * 1274126177u;
            return h ^ (h >> 16);
        }

        float lattice (int x, int y, std::uint32_t seed)
        {
            // The low 16 bits are mapped onto 0..1, so 0 gives 0.0 and 0xffff gives exactly 1.0.
            return static_cast<float> (hash (x, y, seed) & 0xffffu) / 65535.0f;
        }

        /** Smooth value noise in 0..1. */
        float valueNoise (float x, float y, std::uint32_t seed)
        {
            // floor, not truncation, keeps negative coordinates in the right cell. For example,
            // -0.3 falls in cell -1 with fx = 0.7.
            const auto xi = static_cast<int> (std::floor (x));
            const auto yi = static_cast<int> (std::floor (y));
            const auto fx = x - static_cast<float> (xi);
            const auto fy = y - static_cast<float> (yi);
            // The smoothstep weights 3f² - 2f³ have zero slope at 0 and 1, so cell edges do not
            // show as creases. f = 0.5 still gives 0.5.
            const auto sx = fx * fx * (3.0f - 2.0f * fx);
            const auto sy = fy * fy * (3.0f - 2.0f * fy);

            const auto top = juce::jmap (sx, lattice (xi, yi, seed), lattice (xi + 1, yi, seed));
            const auto bottom = juce::jmap (sx, lattice (xi, yi + 1, seed), lattice (xi + 1, yi + 1, seed));
            return juce::jmap (sy, top, bottom);
        }

        /** Fractal noise: four octaves of value noise, in 0..1. */
        float fractalNoise (float x, float y, std::uint32_t seed)
        {
            // The amplitudes are 0.5, 0.25, 0.125 and 0.0625, which sum to 0.9375. Dividing by
            // that total keeps the result within 0..1.
            float sum = 0.0f, amplitude = 0.5f, total = 0.0f;

            for (int octave = 0; octave < 4; ++octave)
            {
                sum += amplitude * valueNoise (x, y, seed + static_cast<std::uint32_t> (octave));
                total += amplitude;
                // Each octave multiplies the frequency by 2.03 rather than exactly 2, so the
                // lattice lines of successive octaves do not coincide.
                x *= 2.03f;
                y *= 2.03f;
                amplitude *= 0.5f;
            }

            return sum / total;
        }

        template <typename PixelFunction>
        juce::Image paintTexture (PixelFunction&& pixelAt)
        {
            juce::Image texture (juce::Image::ARGB, pictureSize, pictureSize, false);
            // Every pixel is written below, so the image does not need clearing and the data can
            // be opened write-only. Pixels are sampled at their integer coordinates.
            juce::Image::BitmapData pixels (texture, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < pictureSize; ++y)
                for (int x = 0; x < pictureSize; ++x)
                    pixels.setPixelColour (x, y, pixelAt (static_cast<float> (x), static_cast<float> (y)));

            return texture;
        }

        juce::Colour silverPearlAt (float x, float y)
        {
            // Pearl is layers of swirls: warp the coordinates by one noise field and read
            // a second through them, then tint the brightest swirls faintly.
            const auto warpX = fractalNoise (x / 70.0f, y / 70.0f, 11u) * 6.0f;
            const auto warpY = fractalNoise (x / 70.0f + 5.2f, y / 70.0f + 1.3f, 12u) * 6.0f;
            const auto swirl = fractalNoise (x / 45.0f + warpX, y / 45.0f + warpY, 13u);
            // Multiplying by 18 radians turns swirl's 0..1 into almost three light and dark
            // cycles, which gives the banded look.
            const auto band = 0.5f + 0.5f * std::sin (swirl * 18.0f);

            auto colour = juce::Colour (0xffaeb3bb).interpolatedWith (juce::Colour (0xfff4f5f7), band);
            const auto tint = fractalNoise (x / 90.0f, y / 90.0f, 14u);
            // The tint's weight scales with band, so dark bands stay untinted. Which of the two
            // tints a region gets depends on whether a separate coarse field is above 0.5.
            return colour.interpolatedWith (tint > 0.5f ? juce::Colour (0xffe9dbe6) : juce::Colour (0xffd7e4ee), 0.35f * band);
        }

        juce::Colour mapleAt (float x, float y)
        {
            // Long grain running along the shell, with soft figure across it.
            const auto wobble = fractalNoise (x / 120.0f, y / 18.0f, 21u) * 9.0f;
            // A phase step of 0.55 rad per pixel gives one grain line about every 11.4 px down the
            // image.
            const auto grain = 0.5f + 0.5f * std::sin ((y + wobble * 3.0f) * 0.55f + fractalNoise (x / 30.0f, y / 4.0f, 22u) * 4.0f);
            const auto figure = fractalNoise (x / 14.0f, y / 60.0f, 23u);

            auto colour = juce::Colour (0xffb8742f).interpolatedWith (juce::Colour (0xffe0a65c), grain * 0.7f + figure * 0.3f);
            // The darkening grows with the square of (1 - grain): 0.25 where grain is 0, and only
            // 0.0625 where grain is 0.5. This narrows the dark lines.
            return colour.interpolatedWith (juce::Colour (0xff7a4318), 0.25f * (1.0f - grain) * (1.0f - grain));
        }

        juce::Colour kalvorAt (float x, float y)
        {
            // Deep blue-black satin with a fine metal-flake sparkle.
            const auto cloud = fractalNoise (x / 60.0f, y / 60.0f, 31u);
            auto colour = juce::Colour (0xff10151f).interpolatedWith (juce::Colour (0xff1d2b44), cloud);

            // The hash is taken per whole pixel, so each flake is one pixel. Values under 700 out
            // of 65536 mark about 1.1% of pixels.
            const auto flake = hash (static_cast<int> (x), static_cast<int> (y), 32u) & 0xffffu;
            if (flake < 700u)
                colour = colour.interpolatedWith (juce::Colour (0xff8fb8ff), 0.25f + static_cast<float> (flake) / 1400.0f);

            return colour;
        }

        juce::Colour brushedBrassAt (float x, float y)
        {
            // Dividing y by 0.8 and x by 40 makes the noise change fast down the image and slowly
            // across it, giving horizontal streaks.
            const auto brush = fractalNoise (x / 40.0f, y / 0.8f, 41u); // brushed round the shell
            return juce::Colour (0xff9a7228).interpolatedWith (juce::Colour (0xffe2bf6e), brush);
        }
    } // namespace

    juce::Image makeFinishTexture (Finish finish)
    {
        switch (finish)
        {
            case Finish::naturalMaple:
                return paintTexture (mapleAt);
            case Finish::silverPearl:
                return paintTexture (silverPearlAt);
            case Finish::kalvor:
                return paintTexture (kalvorAt);
            case Finish::brushedBrass:
                return paintTexture (brushedBrassAt);
        }

        // Reached only for a value outside the four cases, and returns an empty image.
        return {};
    }

    juce::Colour finishBaseColour (Finish finish)
    {
        switch (finish)
        {
            case Finish::naturalMaple:
                return juce::Colour (0xffc9863e);
            case Finish::silverPearl:
                return juce::Colour (0xffd9dce1);
            case Finish::kalvor:
                return juce::Colour (0xff151d2c);
            case Finish::brushedBrass:
                return juce::Colour (0xffc79d4a);
        }

        return juce::Colours::grey;
    }

    juce::ColourGradient cylinderShading (float x0, float x1, float y)
    {
        // The gradient is horizontal, so it is constant down the path and y only sets its row.
        // Every stop is translucent: both edges are dark, with a highlight at 30% of the width.
        // For the snare, spanning 52 to 332, the highlight lands near x = 136.
        juce::ColourGradient shading (juce::Colours::black.withAlpha (0.55f), x0, y, juce::Colours::black.withAlpha (0.6f), x1, y, false);
        shading.addColour (0.12, juce::Colours::black.withAlpha (0.12f));
        shading.addColour (0.30, juce::Colours::white.withAlpha (0.22f));
        shading.addColour (0.40, juce::Colours::white.withAlpha (0.05f));
        shading.addColour (0.75, juce::Colours::black.withAlpha (0.18f));
        return shading;
    }

    juce::ColourGradient chromeGradient (juce::Point<float> p0, juce::Point<float> p1)
    {
        // Dark ends with bright stops at 18% and 55% and a dimmer one between them mimic the sharp
        // reflections on polished metal.
        juce::ColourGradient chrome (juce::Colour (0xff5d636b), p0, juce::Colour (0xff3d4148), p1, false);
        chrome.addColour (0.18, juce::Colour (0xfff5f7fa));
        chrome.addColour (0.35, juce::Colour (0xffaab0b8));
        chrome.addColour (0.55, juce::Colour (0xffe4e8ec));
        chrome.addColour (0.80, juce::Colour (0xff7c838c));
        return chrome;
    }

    void drawFloorShadow (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
    {
        // A radial gradient is round; squash a round shadow into the ellipse.
        const auto centre = area.getCentre();
        const auto radius = area.getWidth() * 0.5f;
        // Restores the transform when the function returns, so the squash does not leak into later
        // drawing.
        juce::Graphics::ScopedSaveState state (g);
        // Scaling y by height/width about the centre turns a circle as wide as the area into an
        // ellipse that fills it. For the snare's 328 by 128 area, the factor is about 0.39.
        g.addTransform (juce::AffineTransform::scale (1.0f, area.getHeight() / area.getWidth(), centre.x, centre.y));

        juce::ColourGradient shadow (juce::Colours::black.withAlpha (opacity), centre, juce::Colours::transparentBlack, { centre.x + radius, centre.y }, true);
        // An extra stop at 60% keeps the shadow fairly dark well out from the centre before it
        // fades to clear at the rim.
        shadow.addColour (0.6, juce::Colours::black.withAlpha (opacity * 0.45f));
        g.setGradientFill (shadow);
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    }
} // namespace picturegen
