// The settings file as the studio reads it at start-up: loaded, validated, applied (the
// audio device opened when it names one) and written back.

#include "app/JsonParsing.h"
#include "app/Settings.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    // Text that does not parse only makes the reader wait and try again before it gives
    // up (the unit tests show that); the settings' own work starts with a document.
    rapidjson::Document document;
    if (! kalvor::studio::parsedJsonText<rapidjson::kParseCommentsFlag> (document, textOf (data, size)))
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
