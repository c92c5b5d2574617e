#pragma once

#include <juce_graphics/juce_graphics.h>

/** The surface finishes of the instrument pictures: procedural textures and the
    metal gradients that the drum and cymbal drawings share. Everything here is
    deterministic, so redrawing the pictures gives the same files. */
namespace picturegen
{
    /** The edge length of every instrument picture, in pixels. */
    constexpr int pictureSize = 384;

    /** The finish of a drum shell. */
    enum class Finish
    {
        naturalMaple,
        silverPearl,
        kalvor,
        brushedBrass
    };

    /** A picture-sized texture of the finish, to be used as an image fill. */
    juce::Image makeFinishTexture (Finish finish);

    /** The main colour of the finish, used where a texture would be too busy (hoops). */
    juce::Colour finishBaseColour (Finish finish);

    /** A horizontal gradient that shades a cylinder between x0 and x1: dark at both
        edges, a soft highlight left of centre. Drawn over a shell to give it volume. */
    juce::ColourGradient cylinderShading (float x0, float x1, float y);

    /** A bright chrome gradient across a part running from p0 to p1. */
    juce::ColourGradient chromeGradient (juce::Point<float> p0, juce::Point<float> p1);

    /** A soft elliptic shadow on the floor. */
    void drawFloorShadow (juce::Graphics& g, juce::Rectangle<float> area, float opacity);
} // namespace picturegen
