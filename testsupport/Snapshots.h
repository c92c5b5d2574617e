#pragma once

#include <filesystem>
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>

namespace kalvor::testsupport
{
    /** Where test programs save images for people to look at: the folder named by
        KALVOR_SNAPSHOT_DIR, else "snapshots" in the working directory (ctest runs each test
        program in its build folder). Created when missing. */
    std::filesystem::path snapshotFolder();

    /** Saves an image as "<name>.png" in the snapshot folder and returns the file's path. */
    std::filesystem::path saveSnapshot (const juce::Image& image, const std::string& name);

    /** Paints a component (not on screen) into an image at scale 1. */
    juce::Image renderComponent (juce::Component& component);

    /** The colour of one pixel, with its alpha undone. */
    juce::Colour pixelAt (const juce::Image& image, int x, int y);

    /** True when two colours differ by at most the tolerance in every component. */
    bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2);
} // namespace kalvor::testsupport
