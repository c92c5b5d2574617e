/*
 * Saves images as PNG files in a snapshot folder, which is chosen from KALVOR_SNAPSHOT_DIR or else
 * the working directory, and paints components into images for saving.
 */
#include "testsupport/Snapshots.h"
#include "app/Utf8Text.h"

#include "testsupport/TestFolder.h"

#include <cstdlib>
#include <stdexcept>

namespace kalvor::testsupport
{
    std::filesystem::path snapshotFolder()
    {
        const char* configured = std::getenv ("KALVOR_SNAPSHOT_DIR");
        // A set but empty KALVOR_SNAPSHOT_DIR counts as unset.
        const auto folder = configured != nullptr && configured[0] != '\0'
                                ? std::filesystem::path (configured)
                                : std::filesystem::current_path() / "snapshots";
        std::filesystem::create_directories (folder);
        return folder;
    }

    std::filesystem::path saveSnapshot (const juce::Image& image, const std::string& name)
    {
        const auto file = snapshotFolder() / (name + ".png");
        const juce::File target (kalvor::studio::fileOf (file));
        // The old file is deleted first, because a juce::FileOutputStream opened on an existing
        // file writes after its end and would leave the old bytes in front.
        target.deleteFile();

        juce::FileOutputStream stream (target);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            throw std::runtime_error ("can't write snapshot " + kalvor::studio::utf8Of (file));

        return file;
    }

    juce::Image renderComponent (juce::Component& component)
    {
        // Child components are painted into the image too.
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }
} // namespace kalvor::testsupport
