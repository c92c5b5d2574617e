/*
 * Draws the snare, rack tom, floor tom and bass drum pictures into a Graphics context at fixed
 * pixel coordinates, using the finish textures, gradients and floor shadow from Finishes. The
 * upright drums share one scheme: a Shell gives the geometry, cylinder and nearBand turn it into
 * paths by sampling ellipses, and the drawShellBody, drawBottomHoop, drawLugs and drawBatterSide
 * helpers each paint a layer over it. Each picture is painted back to front, so call order decides
 * what covers what: shadow and rear hardware first, then the body, bottom hoop and lugs, and the
 * batter side last so its hoop and head cover the tops of the lug rods. Every helper sets its own
 * fill type or colour before painting, because the Graphics fill state carries over from one call
 * to the next.
 */
#include "resources/generator/DrumDrawing.h"

#include <cmath>

namespace picturegen
{
    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;
        // The one colour shared by the kalvor stripe on the shells and the kalvor mark on the bass
        // drum head.
        const juce::Colour accent (0xff3388ff);

        /** A drum shell standing upright: the top ellipse (the batter head) is centred
            at (cx, top) with radii rx and ry, and the shell is `depth` pixels deep. */
        struct Shell
        {
            // Every field is in picture pixels and depth is purely vertical. bottom() is therefore
            // the centre height of the lower ellipse, and left() and right() are the shell's
            // widest points, which the shading gradients span.
            float cx, top, rx, ry, depth;

            float bottom() const { return top + depth; }
            float left() const { return cx - rx; }
            float right() const { return cx + rx; }
        };

        // Angle 0 is the right end of the ellipse and pi its left end. Because y grows downward,
        // angles between 0 and pi, where the sine is positive, give the lower half, which is the
        // side nearest the viewer. For example, angle pi/2 gives (cx, cy + ry), the front-most
        // point.
        juce::Point<float> onEllipse (float cx, float cy, float rx, float ry, float angle)
        {
            return { cx + rx * std::cos (angle), cy + ry * std::sin (angle) };
        }

        /** The outline of a solid upright cylinder between two equal ellipses. */
        juce::Path cylinder (float cx, float yTop, float yBottom, float rx, float ry)
        {
            // The outline runs from the left end of the top ellipse over its far half to the right
            // end, then along the bottom ellipse's near half back to the left. The jump between
            // the two loops forms the right wall and closeSubPath forms the left wall. The near
            // half of the top ellipse lies inside the outline, so the caller must paint the top
            // face over it.
            constexpr int steps = 96;
            juce::Path path;
            path.startNewSubPath (onEllipse (cx, yTop, rx, ry, pi));

            for (int i = 1; i <= steps; ++i) // the far half of the top ellipse, left to right
                path.lineTo (onEllipse (cx, yTop, rx, ry, pi + pi * static_cast<float> (i) / steps));

            for (int i = 0; i <= steps; ++i) // the near half of the bottom ellipse, right to left
                path.lineTo (onEllipse (cx, yBottom, rx, ry, pi * static_cast<float> (i) / steps));

            path.closeSubPath();
            return path;
        }

        /** A band around the near side of a cylinder, from yTop to yBottom. */
        juce::Path nearBand (float cx, float yTop, float yBottom, float rx, float ry)
        {
            // Traces the near half of the top ellipse from right to left, then the near half of
            // the bottom ellipse from left to right. The result is a curved strip that follows the
            // front of the cylinder, and it is only as tall as yBottom - yTop at every x.
            constexpr int steps = 96;
            juce::Path path;
            path.startNewSubPath (onEllipse (cx, yTop, rx, ry, 0.0f));

            for (int i = 1; i <= steps; ++i)
                path.lineTo (onEllipse (cx, yTop, rx, ry, pi * static_cast<float> (i) / steps));

            for (int i = 0; i <= steps; ++i)
                path.lineTo (onEllipse (cx, yBottom, rx, ry, pi - pi * static_cast<float> (i) / steps));

            path.closeSubPath();
            return path;
        }

        // The shading gradient is translucent, so it darkens the edges and lays a highlight over
        // whatever the path already holds instead of replacing it. Its y is 0 because the gradient
        // only varies along x.
        void fillShaded (juce::Graphics& g, const juce::Path& path, float x0, float x1)
        {
            g.setGradientFill (cylinderShading (x0, x1, 0.0f));
            g.fillPath (path);
        }

        // The finish texture fills with an identity transform, so the texture's pixels line up
        // with picture pixels, and a shell shows whichever part of the texture lies under it.
        void drawShellBody (juce::Graphics& g, const Shell& shell, Finish finish)
        {
            const auto body = cylinder (shell.cx, shell.top, shell.bottom(), shell.rx, shell.ry);
            g.setFillType (juce::FillType (makeFinishTexture (finish), {}));
            g.fillPath (body);

            if (finish == Finish::kalvor)
            {
                // The kalvor finish carries a racing stripe in the studio's accent blue.
                const auto middle = shell.top + shell.depth * 0.52f;
                // The stripe is 7% of the shell depth but never less than 6 px. The rack tom's 132
                // px depth gives 9.24 px, and the snare's 78 px would give 5.46 px, so it gets 6
                // px.
                const auto stripeHeight = juce::jmax (6.0f, shell.depth * 0.07f);
                g.setColour (accent);
                g.fillPath (nearBand (shell.cx, middle - stripeHeight * 0.5f, middle + stripeHeight * 0.5f, shell.rx, shell.ry));
                g.setColour (accent.brighter (0.6f).withAlpha (0.8f));
                // A hairline band 2 to 3 px above the stripe, stroked rather than filled so only
                // its outline shows as a thin highlight.
                g.strokePath (nearBand (shell.cx, middle - stripeHeight * 0.5f - 3.0f, middle - stripeHeight * 0.5f - 2.0f, shell.rx, shell.ry), juce::PathStrokeType (0.8f));
            }

            // Shading goes last so it also rounds off the stripe, which would otherwise look flat
            // on the curved shell.
            fillShaded (g, body, shell.left(), shell.right());
        }

        void drawHoopBand (juce::Graphics& g, float cx, float yTop, float yBottom, float rx, float ry)
        {
            const auto band = cylinder (cx, yTop, yBottom, rx, ry);
            // The chrome gradient runs vertically across the band's lowest, front-most point (y +
            // ry) and not across its full height, so its bright stops fall on the visible front
            // face.
            g.setGradientFill (chromeGradient ({ cx, yTop + ry - 1.0f }, { cx, yBottom + ry + 1.0f }));
            g.fillPath (band);
            fillShaded (g, band, cx - rx, cx + rx);
            g.setColour (juce::Colour (0xff2a2d32).withAlpha (0.7f));
            g.strokePath (band, juce::PathStrokeType (0.8f));
        }

        // The hoop sits 4 px above the head and is 10 px tall, 5 px wider and 1.6 px deeper than
        // the shell. The head is then drawn 4 px lower than the hoop's top ellipse, so a rim of
        // the grey hoop interior shows above it.
        void drawBatterSide (juce::Graphics& g, const Shell& shell)
        {
            const auto hoopTop = shell.top - 4.0f;
            const auto hoopRx = shell.rx + 5.0f;
            const auto hoopRy = shell.ry + 1.6f;
            drawHoopBand (g, shell.cx, hoopTop, hoopTop + 10.0f, hoopRx, hoopRy);

            // The inside of the hoop, then the coated head a little below its rim.
            g.setColour (juce::Colour (0xff6d737b));
            // Covers the top of the hoop band, a little inside its rim, so the inside of the hoop
            // reads as a hollow. This ellipse also hides the near half of the top ellipse that
            // cylinder leaves inside its outline.
            g.fillEllipse (juce::Rectangle<float> (2.0f * (hoopRx - 3.0f), 2.0f * (hoopRy - 1.0f)).withCentre ({ shell.cx, hoopTop }));

            const auto head = juce::Rectangle<float> (2.0f * (shell.rx - 1.0f), 2.0f * (shell.ry - 0.5f)).withCentre ({ shell.cx, shell.top });
            // A radial gradient whose light centre is moved up and left by 30% of rx and 40% of
            // ry, so the head darkens towards its lower right.
            juce::ColourGradient coating (juce::Colour (0xfffbf9f4), head.getCentre().translated (-shell.rx * 0.3f, -shell.ry * 0.4f), juce::Colour (0xffcfc9bb), head.getBottomRight(), true);
            g.setGradientFill (coating);
            g.fillEllipse (head);

            // The collar where the head bends over the bearing edge.
            g.setColour (juce::Colour (0xff8a8478).withAlpha (0.35f));
            // Inset by 6% of each radius, which follows the head's shape at every shell size.
            g.drawEllipse (head.reduced (shell.rx * 0.06f, shell.ry * 0.06f), 1.5f);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            // A 1 px white line on the hoop's top edge catches the light. It is drawn last so
            // nothing covers it.
            g.drawEllipse (juce::Rectangle<float> (2.0f * hoopRx, 2.0f * hoopRy).withCentre ({ shell.cx, hoopTop }), 1.0f);
        }

        void drawBottomHoop (juce::Graphics& g, const Shell& shell)
        {
            // Only the near band is drawn, because the far half of the bottom hoop is hidden
            // behind the shell. The band reaches 3 px up onto the shell and 6 px below its bottom
            // edge, and is 4 px wider than the shell.
            const auto band = nearBand (shell.cx, shell.bottom() - 3.0f, shell.bottom() + 6.0f, shell.rx + 4.0f, shell.ry + 1.2f);
            g.setGradientFill (chromeGradient ({ shell.cx, shell.bottom() + shell.ry - 3.0f }, { shell.cx, shell.bottom() + shell.ry + 6.0f }));
            g.fillPath (band);
            fillShaded (g, band, shell.left() - 4.0f, shell.right() + 4.0f);
        }

        /** Lugs and tension rods on the near side of the shell. `count` lugs go round
            the whole shell, starting at `firstAngle`; only the visible ones are drawn. */
        void drawLugs (juce::Graphics& g, const Shell& shell, int count, float firstAngle, float lugHeight, bool rodsBelow)
        {
            // Lugs are spaced evenly round the full circle. For the snare, 10 lugs starting at 0
            // fall every 36 degrees. For the toms, 8 lugs starting at pi/8 fall at 22.5, 67.5,
            // 112.5 degrees and so on.
            for (int i = 0; i < count; ++i)
            {
                const auto angle = firstAngle + 2.0f * pi * static_cast<float> (i) / static_cast<float> (count);
                const auto facing = std::sin (angle);
                // A sine below 0.12 means the lug faces away or sits at the silhouette's edge,
                // where it would hardly show. For the snare this drops the lugs at 0 and 180
                // degrees and all the far ones, leaving 4. For the toms it leaves the 4 at 22.5 to
                // 157.5 degrees.
                if (facing < 0.12f)
                    continue;

                const auto x = shell.cx + shell.rx * std::cos (angle);
                // rise is how far below the top ellipse's centre line the shell surface lies at
                // this angle, so the rim point is at top + rise and the lug centres halfway down
                // the shell from there.
                const auto rise = shell.ry * facing;
                const auto middle = shell.top + rise + shell.depth * 0.5f;
                // Lugs narrow towards the edges as they turn away. The width is 13 px at the front
                // and 4 + 9 × 0.383 ≈ 7.4 px at 22.5 degrees.
                const auto lug = juce::Rectangle<float> (4.0f + 9.0f * facing, lugHeight).withCentre ({ x, middle });

                const auto rodWidth = 1.0f + 1.8f * facing;
                g.setColour (juce::Colour (0xffc4c9cf));
                // The upper rod runs from 4 px below the rim point down to the lug's top. It is
                // drawn before the lug so the lug covers its end.
                g.fillRect (juce::Rectangle<float> (x - rodWidth * 0.5f, shell.top + rise + 4.0f, rodWidth, lug.getY() - shell.top - rise - 4.0f));
                if (rodsBelow)
                    g.fillRect (juce::Rectangle<float> (x - rodWidth * 0.5f, lug.getBottom(), rodWidth, shell.bottom() + rise - 2.0f - lug.getBottom()));

                g.setColour (juce::Colours::black.withAlpha (0.25f));
                // A 1.5 px offset shadow drawn under the lug, with the same corner radius of 40%
                // of its width.
                g.fillRoundedRectangle (lug.translated (1.5f, 1.5f), lug.getWidth() * 0.4f);
                g.setGradientFill (chromeGradient (lug.getTopLeft(), lug.getTopRight()));
                g.fillRoundedRectangle (lug, lug.getWidth() * 0.4f);
                g.setColour (juce::Colour (0xff3a3e44).withAlpha (0.6f));
                g.drawRoundedRectangle (lug, lug.getWidth() * 0.4f, 0.7f);
            }
        }

        void drawChromeRod (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float width)
        {
            const juce::Line<float> line (from, to);
            // across is perpendicular to the rod, scaled to width, and the division keeps at least
            // 1 so a zero-length rod does not divide by zero. For a rod from (0,0) to (0,10) of
            // width 8, across is (8,0), so the chrome runs from x = -8 to 8 across the rod.
            const auto across = juce::Point<float> (to.y - from.y, from.x - to.x) / juce::jmax (1.0f, line.getLength()) * width;
            g.setGradientFill (chromeGradient (from - across, from + across));
            g.drawLine (line, width);
        }

        void drawRubberFoot (juce::Graphics& g, juce::Point<float> tip)
        {
            g.setColour (juce::Colour (0xff1c1d20));
            // A 12 by 9 px dark ellipse centred on the rod's end, wider than tall to match the
            // view from above.
            g.fillEllipse (juce::Rectangle<float> (12.0f, 9.0f).withCentre (tip));
        }
    } // namespace

    void drawSnare (juce::Graphics& g)
    {
        // This shell spans x 52 to 332, with its bottom at 142 + 78 = 220.
        const Shell shell { 192.0f, 142.0f, 140.0f, 48.0f, 78.0f };
        drawFloorShadow (g, { 28.0f, 176.0f, 328.0f, 128.0f }, 0.5f);
        drawShellBody (g, shell, Finish::brushedBrass);
        drawBottomHoop (g, shell);
        drawLugs (g, shell, 10, 0.0f, 24.0f, true);

        // The strainer: a throw-off lever at the front, between two lugs.
        const auto front = juce::Point<float> (shell.cx, shell.top + shell.ry + shell.depth * 0.5f);
        // The housing is centred on the shell's front-most point halfway down, at (192, 229). That
        // point lies between the lugs at 72 and 108 degrees, so no lug lands under it.
        const auto housing = juce::Rectangle<float> (16.0f, 30.0f).withCentre (front);
        g.setGradientFill (chromeGradient (housing.getTopLeft(), housing.getTopRight()));
        g.fillRoundedRectangle (housing, 3.0f);
        g.setColour (juce::Colour (0xff1f2126));
        // The dark lever stands 11 px right of the housing and 6 px higher, and is taller than it.
        g.fillRoundedRectangle (juce::Rectangle<float> (5.0f, 34.0f).withCentre (front.translated (11.0f, -6.0f)), 2.5f);

        // Drawn last, so the hoop and head sit over the lug rods that start just below the rim.
        drawBatterSide (g, shell);
    }

    void drawRackTom (juce::Graphics& g, Finish finish)
    {
        const Shell shell { 192.0f, 108.0f, 130.0f, 44.0f, 132.0f };
        drawFloorShadow (g, { 52.0f, 300.0f, 280.0f, 56.0f }, 0.35f);

        // The tom arm, leaving the mount behind the shell towards the bass drum below.
        drawChromeRod (g, { shell.cx - 10.0f, shell.top + 40.0f }, { shell.cx - 70.0f, 384.0f }, 9.0f);

        drawShellBody (g, shell, finish);
        drawBottomHoop (g, shell);
        // A larger lug height than the snare's 24 px suits the deeper shell. Rods run both above
        // and below each lug.
        drawLugs (g, shell, 8, pi / 8.0f, 34.0f, true);
        drawBatterSide (g, shell);
    }

    void drawFloorTom (juce::Graphics& g, Finish finish)
    {
        const Shell shell { 192.0f, 70.0f, 122.0f, 40.0f, 176.0f };
        const auto floor = 352.0f;
        drawFloorShadow (g, { 36.0f, floor - 30.0f, 312.0f, 58.0f }, 0.4f);

        // The back leg stands behind the shell; the two front legs are drawn over it.
        drawChromeRod (g, { shell.cx + 6.0f, shell.top + 30.0f }, { shell.cx + 20.0f, floor - 26.0f }, 7.0f);
        drawRubberFoot (g, { shell.cx + 20.0f, floor - 26.0f });

        drawShellBody (g, shell, finish);
        drawBottomHoop (g, shell);
        drawLugs (g, shell, 8, pi / 8.0f, 42.0f, true);

        for (const auto side : { -1.0f, 1.0f })
        {
            // Each front leg is 0.3 pi either side of the front-most angle: 0.8 pi (144 degrees)
            // for side -1 and 0.2 pi (36 degrees) for side +1, both on the visible near side.
            const auto angle = pi * 0.5f - side * pi * 0.3f;
            // The mount sits on an ellipse 46 px below the top. For side +1, cos 36 degrees × 122
            // ≈ 98.7, which puts the mount at x ≈ 290.7 and the foot at x ≈ 342.7, on the floor
            // line.
            const auto mount = onEllipse (shell.cx, shell.top + 46.0f, shell.rx, shell.ry, angle);
            const auto foot = juce::Point<float> (mount.x + side * 52.0f, floor);
            // The rod starts 8 px above the mount, and the bracket drawn next covers the joint.
            drawChromeRod (g, mount.translated (0.0f, -8.0f), foot, 8.0f);
            drawRubberFoot (g, foot);

            // The bracket is drawn after the leg so it covers the leg's upper end. The dark dot at
            // its centre reads as the clamping bolt.
            const auto bracket = juce::Rectangle<float> (18.0f, 24.0f).withCentre (mount);
            g.setGradientFill (chromeGradient (bracket.getTopLeft(), bracket.getTopRight()));
            g.fillRoundedRectangle (bracket, 4.0f);
            g.setColour (juce::Colour (0xff2a2d32));
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (bracket.getCentre()));
        }

        drawBatterSide (g, shell);
    }

    void drawKick (juce::Graphics& g, Finish finish)
    {
        // The front head faces the viewer; the shell reaches back up and to the right.
        const juce::Point<float> front (176.0f, 190.0f);
        // back sits 36 px right and 16 px up, about 39.4 px away, so only a sliver of shell shows
        // above and to the right of the front circle.
        const juce::Point<float> back = front.translated (36.0f, -16.0f);
        const auto radius = 138.0f;
        const auto circle = [] (juce::Point<float> centre, float r)
        { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };

        drawFloorShadow (g, { 18.0f, 300.0f, 348.0f, 66.0f }, 0.45f);

        for (const auto side : { -1.0f, 1.0f }) // the spurs, planted beside the drum
        {
            // Right spurs move a further 30 px out because the shell extends to the right. Side -1
            // gives a mount at x ≈ 68.4, and side +1 one at x ≈ 313.6, both 69 px below the
            // centre. Spurs are drawn before the shell, which covers their upper ends.
            const auto mount = front.translated (side * radius * 0.78f + (side > 0 ? 30.0f : 0.0f), radius * 0.5f);
            const auto tip = juce::Point<float> (mount.x + side * 34.0f, front.y + radius + 22.0f);
            drawChromeRod (g, mount, tip, 7.0f);
            drawRubberFoot (g, tip);
        }

        // The shell: the hull of the front and back circles.
        const auto direction = (back - front) / back.getDistanceFrom (front);
        // The normal is perpendicular to the front-to-back direction and one radius long. front ±
        // normal and back ± normal are therefore the points where the two equal circles touch
        // their outer common tangents.
        const auto normal = juce::Point<float> (-direction.y, direction.x) * radius;
        juce::Path shell;
        shell.addEllipse (circle (front, radius));
        shell.addEllipse (circle (back, radius));
        shell.startNewSubPath (front + normal);
        shell.lineTo (back + normal);
        shell.lineTo (back - normal);
        shell.lineTo (front - normal);
        shell.closeSubPath();
        // The fill uses the non-zero rule instead of even-odd. Under even-odd, the areas where the
        // two circles and the quadrilateral overlap would be left empty.
        shell.setUsingNonZeroWinding (true);

        g.setFillType (juce::FillType (makeFinishTexture (finish), {}));
        g.fillPath (shell);
        // The gradient runs from the front centre to the far edge of the back circle. Dark near
        // the front, almost clear at 80% and slightly light at the end, it makes the shell seem to
        // recede.
        juce::ColourGradient depth (juce::Colours::black.withAlpha (0.55f), front, juce::Colours::white.withAlpha (0.15f), back + direction * radius, false);
        depth.addColour (0.8, juce::Colours::black.withAlpha (0.05f));
        g.setGradientFill (depth);
        g.fillPath (shell);
        g.setColour (finishBaseColour (finish).darker (0.6f));
        // A dark ring just inside the back circle marks the shell's far rim edge.
        g.drawEllipse (circle (back, radius - 2.0f), 4.0f);

        for (int i = 0; i < 10; ++i) // claws and their rods, running back along the shell
        {
            // The half-step offset puts the 10 claws at 18, 54, 90 degrees and so on, so none sits
            // exactly at the top, bottom or sides.
            const auto angle = 2.0f * pi * (static_cast<float> (i) + 0.5f) / 10.0f;
            const auto claw = onEllipse (front.x, front.y, radius - 4.0f, radius - 4.0f, angle);
            // The rods run 75% of the way towards the back circle. The counter-hoop painted next
            // covers their front ends, leaving only the part outside the front circle.
            drawChromeRod (g, claw, claw + (back - front) * 0.75f, 3.0f);
        }

        // The wooden counter-hoop, in the shell's finish with a chrome inlay.
        g.setFillType (juce::FillType (makeFinishTexture (finish), {}));
        // The front circle is filled with the finish and then with 20% black, so the hoop reads as
        // the same wood in shadow.
        g.fillEllipse (circle (front, radius));
        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.fillEllipse (circle (front, radius));
        // A 3 px chrome inlay ring sits 7 px inside the hoop's edge. Its gradient runs diagonally
        // across the whole circle.
        g.setGradientFill (chromeGradient (front.translated (-radius, -radius), front.translated (radius, radius)));
        g.drawEllipse (circle (front, radius - 7.0f), 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (circle (front, radius - 0.5f), 1.0f);

        for (int i = 0; i < 10; ++i)
        {
            const auto angle = 2.0f * pi * (static_cast<float> (i) + 0.5f) / 10.0f;
            // These claws run radially from 13 px inside the rim to 1 px outside it. The head
            // drawn next, with a radius 14 px smaller than the hoop, covers their inner ends.
            const auto inner = onEllipse (front.x, front.y, radius - 13.0f, radius - 13.0f, angle);
            const auto outer = onEllipse (front.x, front.y, radius + 1.0f, radius + 1.0f, angle);
            drawChromeRod (g, inner, outer, 7.0f);
        }

        // The resonant head with its port.
        const auto head = circle (front, radius - 14.0f);
        const auto kalvor = finish == Finish::kalvor;
        // Both colours and the centre of this radial gradient depend on the finish. Only kalvor
        // gets the dark head. The light centre is 40 px left of and 50 px above the drum's centre.
        juce::ColourGradient coating (kalvor ? juce::Colour (0xff2a2f38) : juce::Colour (0xfffbfaf6),
                                      front.translated (-40.0f, -50.0f),
                                      kalvor ? juce::Colour (0xff0c0e12) : juce::Colour (0xffc9c4b8),
                                      front.translated (radius, radius),
                                      true);
        g.setGradientFill (coating);
        g.fillEllipse (head);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.drawEllipse (head, 1.5f);

        if (kalvor)
        {
            // The kalvor mark: a ring with a K standing in it.
            const auto mark = front.translated (-8.0f, -14.0f);
            // The ring and K are centred 8 px left of and 14 px above the drum's centre. The ring
            // has a radius of 58 px and the K fits inside it, spanning 34 px above and below the
            // centre.
            g.setColour (accent);
            g.drawEllipse (circle (mark, 58.0f), 7.0f);
            juce::Path k;
            k.startNewSubPath (mark.translated (-20.0f, -34.0f));
            k.lineTo (mark.translated (-20.0f, 34.0f));
            k.startNewSubPath (mark.translated (22.0f, -34.0f));
            k.lineTo (mark.translated (-14.0f, 2.0f));
            k.lineTo (mark.translated (24.0f, 34.0f));
            // The strokes are 11 px wide with square caps and mitred joins, so the K's ends and
            // its inner corner are sharp.
            g.strokePath (k, juce::PathStrokeType (11.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
        }

        // The port is drawn after the mark, so it sits on top of whatever lies under it. It has a
        // 22 px radius, at (234, 252) below and right of the drum's centre.
        const auto port = circle (front.translated (58.0f, 62.0f), 22.0f);
        g.setColour (juce::Colour (0xff0a0b0d));
        g.fillEllipse (port);
        g.setGradientFill (chromeGradient (port.getTopLeft(), port.getBottomRight()));
        g.drawEllipse (port, 3.0f);
    }
} // namespace picturegen
