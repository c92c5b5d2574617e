// A sound project as the studio opens it: validated, loaded into a new importer (its
// audio files are missing here, which the load reports), then written back as text.

#include "sound/DrumImporter.h"
#include "testsupport/FuzzJson.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    if (! worthAJsonFileRead (textOf (data, size)))
        return 0;

    const auto file = emptyFolder ("sound") / "Snare.k-studio";
    writeBytes (file, textOf (data, size));

    const auto importer = std::make_shared<DrumImporter> (false);
    double progress = 0;

    try
    {
        importer->loadSoundProject (file, progress, {}, {});
        importer->toJson();
    }
    catch (const std::exception&)
    {
    }

    importer->hasUnsavedChanges();
    return 0;
}
