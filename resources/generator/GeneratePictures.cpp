// Draws the instrument pictures that the studio embeds, as 384 x 384 RGBA PNG files.
//
//     kalvor_picture_generator <output folder>
//
// The pictures are committed in resources/; run this and copy the files there only
// when the artwork changes. The build never runs it.

#include "resources/generator/CymbalDrawing.h"
#include "resources/generator/DrumDrawing.h"

#include <functional>
#include <iostream>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    using namespace picturegen;

    struct Picture
    {
        const char* fileName;
        std::function<void (juce::Graphics&)> draw;
    };

    // Draws the picture onto a fresh square image of pictureSize pixels and returns the
    // PNG-encoded bytes; a failed encode throws a runtime_error that names the file.
    juce::MemoryBlock render (const Picture& picture)
    {
        // The last argument clears the image, so whatever the drawing leaves unpainted stays
        // transparent in the PNG.
        juce::Image image (juce::Image::ARGB, pictureSize, pictureSize, true);
        {
            // The inner braces end the Graphics before the image is encoded, so every drawing call
            // has reached the image first.
            juce::Graphics g (image);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            picture.draw (g);
        }

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (! format.writeImageToStream (image, png))
            throw std::runtime_error (std::string ("cannot encode ") + picture.fileName);

        return png.getMemoryBlock();
    }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce; // drawing caches typefaces and images

    // A wrong argument count exits with 2; any later failure exits with 1.
    if (argc != 2)
    {
        std::cerr << "usage: kalvor_picture_generator <output folder>\n";
        return 2;
    }

    // A relative argument is taken from the working directory; the pictures go straight into this
    // folder.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Pictures are written and reported in this order; each lambda fixes the finish its drawing
    // uses, so one drawing function can serve several files.
    const Picture pictures[] = {
        { "snare.png", [] (auto& g)
          { drawSnare (g); } },
        { "kick.png", [] (auto& g)
          { drawKick (g, Finish::silverPearl); } },
        { "hihat.png", [] (auto& g)
          { drawHiHat (g); } },
        { "rack-tom.png", [] (auto& g)
          { drawRackTom (g, Finish::naturalMaple); } },
        { "floor-tom.png", [] (auto& g)
          { drawFloorTom (g, Finish::naturalMaple); } },
        { "ride.png", [] (auto& g)
          { drawRide (g); } },
        { "crash.png", [] (auto& g)
          { drawCrash (g); } },
        { "kick-kalvor.png", [] (auto& g)
          { drawKick (g, Finish::kalvor); } },
        { "rack-tom-silver-pearl.png", [] (auto& g)
          { drawRackTom (g, Finish::silverPearl); } },
        { "rack-tom-kalvor.png", [] (auto& g)
          { drawRackTom (g, Finish::kalvor); } },
        { "floor-tom-silver-pearl.png", [] (auto& g)
          { drawFloorTom (g, Finish::silverPearl); } },
        { "floor-tom-kalvor.png", [] (auto& g)
          { drawFloorTom (g, Finish::kalvor); } },
    };

    // The first failure ends the run, and files written before it stay in the folder.
    try
    {
        for (const auto& picture : pictures)
        {
            const auto png = render (picture);
            // replaceWithData overwrites a file of the same name, so a rerun refreshes every
            // picture.
            const auto target = folder.getChildFile (picture.fileName);
            if (! target.replaceWithData (png.getData(), png.getSize()))
                throw std::runtime_error ("cannot write " + target.getFullPathName().toStdString());

            // The plain kick is the silver-pearl kick: the same bytes under both names.
            if (juce::String (picture.fileName) == "kick.png"
                && ! folder.getChildFile ("kick-silver-pearl.png").replaceWithData (png.getData(), png.getSize()))
                throw std::runtime_error ("cannot write kick-silver-pearl.png");

            // Only the named file's size is printed; the kick-silver-pearl.png copy is not listed.
            std::cout << picture.fileName << ": " << png.getSize() << " bytes\n";
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
