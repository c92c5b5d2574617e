// An audio file opened the way the importer opens a track's recording: the first byte of
// the input chooses WAV or FLAC, the rest is the file. Read both as one long recording
// and as an individual hit file.

#include "sound/Track.h"
#include "testsupport/FuzzSupport.h"

#include "app/Utf8Text.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    if (size == 0)
        return 0;

    const auto file = emptyFolder ("audio") / ((data[0] & 1) == 0 ? "Kick.wav" : "Kick.flac");
    writeBytes (file, textOf (data + 1, size - 1));
    const juce::URL url (kalvor::studio::fileOf (file));

    try
    {
        Track longRecording;
        longRecording.loadLongWav (url);
    }
    catch (const std::exception&)
    {
    }

    try
    {
        Track hits;
        hits.loadTrackFiles ({ url });
    }
    catch (const std::exception&)
    {
    }

    return 0;
}
