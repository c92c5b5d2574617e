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
} // namespace kalvor::testsupport
