// A kit file converted from the legacy form as the open-kit workflow converts it: the
// text the user confirmed is parsed, validated, converted, backed up and written.

#include "kit/LegacyKitConversion.h"
#include "app/Utf8Text.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    const auto kitFile = emptyFolder ("legacy-kit") / "Rock.k-studio-kit";
    writeBytes (kitFile, textOf (data, size));

    const juce::File file (kalvor::studio::fileOf (kitFile));

    try
    {
        kitdocument::migrateKitFile (file, kalvor::studio::readTextFile (file));
    }
    catch (const std::exception&)
    {
    }

    return 0;
}
