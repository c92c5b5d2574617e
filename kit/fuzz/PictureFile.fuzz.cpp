// A picture file as a kit's picture or an instrument's picture reaches the studio: checked
// and decoded from its file the way the kit view, the pads, the exports and the share read
// it, and decoded from memory. Whatever the bytes, nothing larger than the studio takes is
// decoded, and a decoded picture has the size its header declared.

#include "kit/InstrumentImages.h"
#include "kit/PictureFiles.h"
#include "testsupport/FuzzSupport.h"

#include <cstdlib>

using namespace kalvor::testsupport::fuzzing;

namespace
{
    void requireDeclaredSize (const juce::Image& image, const picturefiles::Check& check)
    {
        if (! image.isValid())
            return;

        if (check.verdict != picturefiles::Verdict::picture || ! picturefiles::fitsTheStudio (check.header)
            || image.getWidth() != check.header.width || image.getHeight() != check.header.height)
            std::abort();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    const auto file = emptyFolder ("picture") / "picture.png";
    writeBytes (file, textOf (data, size));

    const auto check = picturefiles::checkFile (file);
    const auto image = picturefiles::loadFile (file);
    requireDeclaredSize (image, check);
    instrumentimages::trimTransparentMargins (image);

    if (picturefiles::isPictureToShip (file) != image.isValid())
        std::abort();

    juce::MemoryInputStream bytes (data, size, false);
    const auto header = picturefiles::readHeader (bytes);
    bytes.setPosition (0);
    const auto decoded = picturefiles::decode (bytes);

    if (decoded.isValid() && (! header.has_value() || decoded.getWidth() != header->width || decoded.getHeight() != header->height))
        std::abort();

    return 0;
}
