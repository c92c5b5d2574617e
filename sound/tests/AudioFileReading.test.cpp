#include "sound/AudioFileReading.h"

#include "app/Utf8Text.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::messageOf;
using kalvor::testsupport::TestAudioFormat;
using kalvor::testsupport::TestFolder;

TEST (AudioFileReading, ACompressedFileIsRefusedWhenItsAudioGoesOnPastTheBound)
{
    // A bound of 2^20 samples, as what the files before it left of a track's: the
    // decoder's word, not the header's, tells whether the file holds more.
    constexpr juce::int64 bound = 1 << 20;
    TestFolder folder;

    // Silence compresses to almost nothing: a FLAC of 2^20 frames is a few kilobytes.
    kalvor::testsupport::writeSilence (folder / "at-the-bound.flac", bound, 1, 48000.0, TestAudioFormat::flac16);
    kalvor::testsupport::writeSilence (folder / "past-the-bound.flac", bound + (1 << 17), 1, 48000.0, TestAudioFormat::flac16);

    // A header that claims a hundred times the bound, over 20000 frames of sound.
    kalvor::testsupport::TestRecording recording;
    recording.length = 20000;
    recording.hits = { { 0, 20000, -6.0f } };
    kalvor::testsupport::writeRecording (folder / "claims-past-the-bound.flac", recording, TestAudioFormat::flac16);
    kalvor::testsupport::claimFlacLength (folder / "claims-past-the-bound.flac", 100 * bound);

    struct Case
    {
        const char* file;
        std::string outcome;
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : { Case { "at-the-bound.flac", "1048576 frames" },
                           Case { "past-the-bound.flac", "past-the-bound.flac is too long to load: a track holds at most 268435456 samples over all its channels (46 minutes of stereo at 48 kHz)" },
                           Case { "claims-past-the-bound.flac", "20000 frames" } })
    {
        SCOPED_TRACE (c.file);
        const auto opened = audiofiles::OpenedAudioFile::open (kalvor::studio::fileOf (folder / c.file), formats);
        ASSERT_NE (opened, nullptr);

        std::string outcome = kalvor::testsupport::noException;
        const auto message = messageOf ([&]
                                        { outcome = std::to_string (opened->readAll (1, bound).getNumSamples()) + " frames"; });

        EXPECT_EQ (message == kalvor::testsupport::noException ? outcome : message, c.outcome);
    }
}
