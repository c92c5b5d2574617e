/*
 * Paints three cymbal pictures, a hi-hat, a ride and a crash, as stands on a floor shadow, at
 * fixed coordinates around x = 192 with the tripod feet at y = 360. Each picture draws the stand
 * tube and tripod with the chrome gradient from Finishes, then one or two cymbals. drawCymbal
 * rotates a Cymbal about its centre, then layers a rim shadow, a bronze disc clipped to its
 * outline with glints and lathe rings, an outline, a domed bell and the felt, washer and wing nut.
 * Later layers cover earlier ones, so the order of drawing calls sets what shows.
 */
#include "resources/generator/CymbalDrawing.h"

#include "resources/generator/Finishes.h"

#include <cmath>

namespace picturegen
{
    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;

        /** How one cymbal looks: its size on the picture, its tilt and its bronze. */
        struct Cymbal
        {
            juce::Point<float> centre;
            float radius; // half the diameter, in pixels
            float squash; // the visible height of the disc as a share of its width
            float tiltDegrees; // turning of the disc in the picture plane
            float bellShare; // the bell's radius as a share of the cymbal's
            juce::Colour bright; // bronze near the bell
            juce::Colour dark; // bronze at the edge
            float lathingDensity; // rings per pixel of radius
        };

        // A box of 2rx by 2ry centred on the point: rx 150 and ry 40.5 give 300 by 81.
        juce::Rectangle<float> disc (juce::Point<float> centre, float rx, float ry)
        {
            return juce::Rectangle<float> (2.0f * rx, 2.0f * ry).withCentre (centre);
        }

        void drawStandTube (juce::Graphics& g, juce::Point<float> top, float bottom, float width)
        {
            // Runs from top.y down to bottom, centred on top.x; the chrome gradient runs across
            // the tube's width.
            const auto tube = juce::Rectangle<float> (top.x - width * 0.5f, top.y, width, bottom - top.y);
            g.setGradientFill (chromeGradient (tube.getTopLeft(), tube.getTopRight()));
            g.fillRect (tube);
        }

        void drawTripod (juce::Graphics& g, juce::Point<float> hub, float floor)
        {
            // Three legs: the outer feet land 92 px either side of the hub on the floor line, and
            // the middle foot ends 12 px above it.
            for (const auto spread : { -1.0f, 0.0f, 1.0f })
            {
                const juce::Point<float> foot (hub.x + spread * 92.0f, floor - (spread == 0.0f ? 12.0f : 0.0f));
                g.setGradientFill (chromeGradient (hub.translated (-4.0f, 0.0f), hub.translated (4.0f, 0.0f)));
                // The middle leg is drawn 1 px thinner than the outer two, which are 5 px wide.
                g.drawLine ({ hub, foot }, spread == 0.0f ? 4.0f : 5.0f);
                g.setColour (juce::Colour (0xff1c1d20));
                g.fillEllipse (juce::Rectangle<float> (12.0f, 8.0f).withCentre (foot));
            }

            // Drawn after the legs so the collar covers where they meet the hub.
            const auto collar = juce::Rectangle<float> (16.0f, 22.0f).withCentre (hub);
            g.setGradientFill (chromeGradient (collar.getTopLeft(), collar.getTopRight()));
            g.fillRoundedRectangle (collar, 3.0f);
        }

        void drawCymbal (juce::Graphics& g, const Cymbal& c)
        {
            // Restores the transform when drawing returns, so the tilt does not carry over to the
            // next cymbal.
            juce::Graphics::ScopedSaveState state (g);
            // Everything below is rotated by the tilt about the disc's centre.
            g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (c.tiltDegrees), c.centre.x, c.centre.y));

            const auto rx = c.radius;
            // The disc's visible half-height: a hi-hat of radius 150 with squash 0.27 gives 40.5.
            const auto ry = c.radius * c.squash;
            const auto outline = disc (c.centre, rx, ry);

            // The edge's thickness shows as a darker rim just below the disc.
            g.setColour (c.dark.darker (0.7f));
            // Drawn 3 px lower and before the clip is set, so its lower edge shows below the disc.
            g.fillEllipse (outline.translated (0.0f, 3.0f));

            // This saved state lasts to the end of the function, so everything drawn after it,
            // bell and wing nut included, stays inside the disc's outline.
            juce::Graphics::ScopedSaveState clip (g);
            juce::Path surface;
            surface.addEllipse (outline);
            g.reduceClipRegion (surface);

            {
                // The radial gradient is round: squash it into the disc.
                juce::Graphics::ScopedSaveState squashed (g);
                // Scales y by the squash about the centre, so the circles of radius rx drawn in
                // this block land as ellipses of rx by ry.
                g.addTransform (juce::AffineTransform::scale (1.0f, c.squash, c.centre.x, c.centre.y));
                // Radial from the bright centre to the dark colour at radius rx, with an extra
                // stop at 0.55 that is 45% of the way toward dark.
                juce::ColourGradient bronze (c.bright, c.centre, c.dark, c.centre.translated (rx, 0.0f), true);
                bronze.addColour (0.55, c.bright.interpolatedWith (c.dark, 0.45f));
                g.setGradientFill (bronze);
                g.fillEllipse (disc (c.centre, rx, rx));

                // Light catches two opposite sectors of the lathed surface: stacked
                // sectors of growing width give the glint soft sides.
                for (const auto& [centreAngle, alpha] : { std::pair { 0.55f, 0.42f }, std::pair { 0.55f + pi, 0.30f }, std::pair { 2.2f, -0.22f }, std::pair { 2.2f + pi, -0.18f } })
                {
                    // Four sectors: two opposite bright ones and, for the negative alphas, two
                    // opposite dark ones. Each sector is stacked eight times with half-widths from
                    // 0.04 to 0.39 radians, so its middle gets all layers and its sides fewer. For
                    // alpha 0.42, each layer has 0.42 / 8 × 1.6 = 0.084.
                    constexpr int layers = 8;
                    const auto tone = alpha > 0.0f ? juce::Colour (0xfffff6dc) : juce::Colour (0xff2a1a05);
                    const auto layerAlpha = std::abs (alpha) / static_cast<float> (layers) * 1.6f;

                    for (int layer = 0; layer < layers; ++layer)
                    {
                        const auto halfWidth = 0.04f + 0.05f * static_cast<float> (layer);
                        juce::Path sector;
                        sector.addPieSegment (disc (c.centre, rx, rx), centreAngle - halfWidth, centreAngle + halfWidth, 0.0f);
                        // The glint fades in from transparent at the centre to the layer's alpha
                        // at 0.35 of the radius, and stays at that alpha out to the edge.
                        juce::ColourGradient glint (tone.withAlpha (0.0f), c.centre, tone.withAlpha (layerAlpha), c.centre.translated (rx, 0.0f), true);
                        glint.addColour (0.35, tone.withAlpha (layerAlpha));
                        g.setGradientFill (glint);
                        g.fillPath (sector);
                    }
                }

                // Lathing: fine concentric grooves of slowly varying depth.
                const auto rings = static_cast<int> (rx * c.lathingDensity);
                // The ring count is rx times density, truncated: 150 × 0.35 = 52.5 gives 52 rings
                // for the hi-hat.
                for (int i = 0; i < rings; ++i)
                {
                    // Radii run from the bell's edge (bellShare × rx) toward the rim, stopping one
                    // step short of rx.
                    const auto r = rx * (c.bellShare + (1.0f - c.bellShare) * static_cast<float> (i) / static_cast<float> (rings));
                    // The product of the sines lies in [-1, 1], so depth lies in [0, 1] and the
                    // ring's alpha in [0.05, 0.12]; rings alternate black and white.
                    const auto depth = 0.5f + 0.5f * std::sin (static_cast<float> (i) * 0.9f) * std::sin (static_cast<float> (i) * 0.13f);
                    g.setColour ((i % 2 == 0 ? juce::Colours::black : juce::Colours::white).withAlpha (0.05f + 0.07f * depth));
                    g.drawEllipse (disc (c.centre, r, r), 0.9f);
                }
            }

            // Drawn after the squashed block has ended, so it follows the real outline in the
            // tilted space, 0.5 px inside it.
            g.setColour (c.dark.darker (0.4f).withAlpha (0.9f));
            g.drawEllipse (outline.reduced (0.5f), 1.2f);

            // The bell: a dome rising above the bow.
            const auto bellRx = rx * c.bellShare;
            const auto bellRy = ry * c.bellShare;
            const auto rise = bellRy * 0.7f;
            g.setColour (juce::Colours::black.withAlpha (0.25f));
            // A soft shadow slightly wider than the bell and 2 px lower.
            g.fillEllipse (disc (c.centre.translated (0.0f, 2.0f), bellRx * 1.08f, bellRy * 1.1f));

            // Base ellipse, raised top ellipse at 0.82 scale, and a rectangle from the top's
            // centre down to the base's centre, as wide as the top. Non-zero winding fills their
            // overlaps as one shape.
            juce::Path dome;
            dome.addEllipse (disc (c.centre, bellRx, bellRy));
            dome.addEllipse (disc (c.centre.translated (0.0f, -rise), bellRx * 0.82f, bellRy * 0.82f));
            dome.addRectangle (juce::Rectangle<float> (c.centre.x - bellRx * 0.82f, c.centre.y - rise, bellRx * 1.64f, rise));
            dome.setUsingNonZeroWinding (true);
            // A linear shade from the bell's upper left to its right edge at the base, so one side
            // lights up.
            juce::ColourGradient bellShade (c.bright.brighter (0.35f), c.centre.translated (-bellRx * 0.4f, -rise), c.dark, c.centre.translated (bellRx, 0.0f), false);
            g.setGradientFill (bellShade);
            g.fillPath (dome);
            g.setColour (c.bright.brighter (0.6f).withAlpha (0.5f));
            // A light ring round the raised top marks the dome's crown.
            g.drawEllipse (disc (c.centre.translated (0.0f, -rise), bellRx * 0.82f, bellRy * 0.82f), 1.0f);

            // Felt, washer and wing nut on the stand's rod.
            const auto top = c.centre.translated (0.0f, -rise);
            // Stacked upward from the dome's top: felt 3 px above it, washer 8 px above, and a 12
            // px rod centred 13 px above.
            g.setColour (juce::Colour (0xff7a2222));
            g.fillEllipse (disc (top.translated (0.0f, -3.0f), 9.0f, 4.0f));
            g.setGradientFill (chromeGradient (top.translated (-10.0f, 0.0f), top.translated (10.0f, 0.0f)));
            g.fillRoundedRectangle (juce::Rectangle<float> (18.0f, 6.0f).withCentre (top.translated (0.0f, -8.0f)), 2.0f);
            g.fillRect (juce::Rectangle<float> (5.0f, 12.0f).withCentre (top.translated (0.0f, -13.0f)));
        }
    } // namespace

    // The bottom cymbal sits 26 px below the axis and is drawn first, so the top one covers it.
    // The pull rod runs from 64 px above the axis down to it, and the clutch is drawn last,
    // centred 46 px above.
    void drawHiHat (juce::Graphics& g)
    {
        const juce::Point<float> axis (192.0f, 150.0f);
        drawFloorShadow (g, { 70.0f, 338.0f, 244.0f, 40.0f }, 0.35f);
        // The tube runs from the axis down to y = 300, where the tripod's hub sits, with its feet
        // at 360.
        drawStandTube (g, axis, 300.0f, 12.0f);
        drawTripod (g, { axis.x, 300.0f }, 360.0f);

        // The pull rod runs through both cymbals to the clutch above the top one.
        drawStandTube (g, axis.translated (0.0f, -64.0f), axis.y, 5.0f);

        Cymbal bottom { axis.translated (0.0f, 26.0f), 150.0f, 0.27f, 0.0f, 0.24f, juce::Colour (0xffc99a45), juce::Colour (0xff7d5521), 0.35f };
        drawCymbal (g, bottom);

        Cymbal top { axis, 150.0f, 0.27f, 0.0f, 0.24f, juce::Colour (0xfff0c873), juce::Colour (0xffa0702c), 0.35f };
        drawCymbal (g, top);

        const auto clutch = juce::Rectangle<float> (20.0f, 26.0f).withCentre (axis.translated (0.0f, -46.0f));
        g.setGradientFill (chromeGradient (clutch.getTopLeft(), clutch.getTopRight()));
        g.fillRoundedRectangle (clutch, 4.0f);
        g.setColour (juce::Colour (0xff2a2d32));
        // A dark 3 px band across the clutch's middle.
        g.fillRect (clutch.withHeight (3.0f).withY (clutch.getCentreY() - 1.5f));
    }

    // A single larger cymbal (radius 176) with a deeper squash, tilted -7 degrees, on the same
    // stand as the hi-hat.
    void drawRide (juce::Graphics& g)
    {
        const juce::Point<float> centre (192.0f, 150.0f);
        drawFloorShadow (g, { 70.0f, 338.0f, 244.0f, 40.0f }, 0.35f);
        drawStandTube (g, centre, 300.0f, 12.0f);
        drawTripod (g, { centre.x, 300.0f }, 360.0f);

        Cymbal ride { centre, 176.0f, 0.34f, -7.0f, 0.28f, juce::Colour (0xffd9a85a), juce::Colour (0xff83551f), 0.42f };
        drawCymbal (g, ride);
    }

    // The crash sits 8 px lower, shows more of its face (squash 0.42) and tilts 12 degrees, with a
    // smaller bell share.
    void drawCrash (juce::Graphics& g)
    {
        const juce::Point<float> centre (192.0f, 158.0f);
        drawFloorShadow (g, { 70.0f, 338.0f, 244.0f, 40.0f }, 0.35f);
        drawStandTube (g, centre, 300.0f, 12.0f);
        drawTripod (g, { centre.x, 300.0f }, 360.0f);

        Cymbal crash { centre, 156.0f, 0.42f, 12.0f, 0.2f, juce::Colour (0xfff6d27f), juce::Colour (0xffae7a2e), 0.3f };
        drawCymbal (g, crash);
    }
} // namespace picturegen
