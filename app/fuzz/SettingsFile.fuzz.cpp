// The settings file as the studio reads it at start-up: loaded, validated, applied (the
// audio device opened when it names one) and written back.

#include "app/Settings.h"
#include "testsupport/FuzzJson.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    if (! worthAJsonFileRead (textOf (data, size)))
        return 0;

    Settings settings;
    settings.configPath = emptyFolder ("settings") / "config.json";
    writeBytes (settings.configPath, textOf (data, size));

    try
    {
        settings.load();
        settings.save();
    }
    catch (const std::exception&)
    {
        // Start-up shows the sentence in a box; only a crash is a finding.
    }

    return 0;
}
