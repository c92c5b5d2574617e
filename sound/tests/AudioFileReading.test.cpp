#include "sound/AudioFileReading.h"

#include "app/Utf8Text.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using kalvor::testsupport::messageOf;
using kalvor::testsupport::TestAudioFormat;
using kalvor::testsupport::TestFolder;

namespace
{
    /** A file's bytes, counting those its reader takes. */
    class CountingStream : public juce::InputStream
    {
    public:
        CountingStream (const juce::File& file, juce::int64& takenToCount) : source (file), taken (takenToCount) {}

        juce::int64 getTotalLength() override { return source.getTotalLength(); }
        bool isExhausted() override { return source.isExhausted(); }
        juce::int64 getPosition() override { return source.getPosition(); }
        bool setPosition (juce::int64 position) override { return source.setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            const auto count = source.read (destination, maxBytes);
            taken += std::max (count, 0);
            return count;
        }

    private:
        juce::FileInputStream source;
        juce::int64& taken;
    };
} // namespace

TEST (AudioFileReading, ACompressedFileIsRefusedWhenItStatesOrHoldsMoreThanTheBound)
{
    // A bound of 2^20 samples, as what the files before it left of a track's.
    constexpr juce::int64 bound = 1 << 20;
    TestFolder folder;

    // Silence compresses to almost nothing: a FLAC of 2^20 frames is a few kilobytes.
    kalvor::testsupport::writeSilence (folder / "at-the-bound.flac", bound, 1, 48000.0, TestAudioFormat::flac16);
    kalvor::testsupport::writeSilence (folder / "past-the-bound.flac", bound + (1 << 17), 1, 48000.0, TestAudioFormat::flac16);

    // A header that leaves the length out has the framework decode the file to count
    // it: the count is no statement, and the file's audio is read up to the bound.
    kalvor::testsupport::writeSilence (folder / "unstated-past-the-bound.flac", bound + (1 << 17), 1, 48000.0, TestAudioFormat::flac16);
    kalvor::testsupport::claimFlacLength (folder / "unstated-past-the-bound.flac", 0);

    // 20000 frames of sound on two channels, under headers that state other lengths: the
    // buffer's two channels of bound / 2 frames each are the bound.
    kalvor::testsupport::TestRecording recording;
    recording.numChannels = 2;
    recording.length = 20000;
    recording.hits = { { 0, 20000, -6.0f } };

    const auto writeStating = [&] (const char* name, juce::int64 frames)
    {
        kalvor::testsupport::writeRecording (folder / name, recording, TestAudioFormat::flac16);
        kalvor::testsupport::claimFlacLength (folder / name, static_cast<std::uint64_t> (frames));
    };

    writeStating ("states-the-bound.flac", bound / 2);
    writeStating ("states-past-the-bound.flac", bound / 2 + 1);

    // Without its frames, a file can be refused only for what its header states: read
    // first, it would hold nothing.
    writeStating ("header-only.flac", bound / 2 + 1);
    kalvor::testsupport::cutFlacAfterItsMetadata (folder / "header-only.flac");

    struct Case
    {
        const char* file;
        int channels;
        std::string outcome;
    };

    const auto tooLong = [] (const char* file)
    { return std::string (file) + " is too long to load: a track holds at most 268435456 samples over all its channels (46 minutes of stereo at 48 kHz)"; };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : { Case { "at-the-bound.flac", 1, "1048576 frames" },
                           Case { "past-the-bound.flac", 1, tooLong ("past-the-bound.flac") },
                           Case { "unstated-past-the-bound.flac", 1, tooLong ("unstated-past-the-bound.flac") },
                           Case { "states-the-bound.flac", 2, "20000 frames" },
                           Case { "states-past-the-bound.flac", 2, tooLong ("states-past-the-bound.flac") },
                           Case { "states-past-the-bound.flac", 1, "20000 frames" },
                           Case { "header-only.flac", 2, tooLong ("header-only.flac") } })
    {
        SCOPED_TRACE (std::string (c.file) + " into " + std::to_string (c.channels) + " channels");
        const auto opened = audiofiles::OpenedAudioFile::open (kalvor::studio::fileOf (folder / c.file), formats);
        ASSERT_NE (opened, nullptr);

        std::string outcome = kalvor::testsupport::noException;
        const auto message = messageOf ([&]
                                        { outcome = std::to_string (opened->readAll (c.channels, bound).getNumSamples()) + " frames"; });

        EXPECT_EQ (message == kalvor::testsupport::noException ? outcome : message, c.outcome);
    }
}

TEST (AudioFileReading, ACompressedFileThatStatesMoreThanTheBoundIsRefusedBeforeItIsDecoded)
{
    // 2^20 frames of sound on two channels, a header that says so, and a bound of 2^18
    // samples: the file is refused for what its header states, and its audio is not read.
    constexpr juce::int64 bound = 1 << 18;
    TestFolder folder;
    kalvor::testsupport::TestRecording recording;
    recording.numChannels = 2;
    recording.length = 1 << 20;
    recording.hits = { { 0, recording.length, -6.0f } };
    kalvor::testsupport::writeRecording (folder / "Overheads.flac", recording, TestAudioFormat::flac16);
    const auto file = kalvor::studio::fileOf (folder / "Overheads.flac");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::int64 taken = 0;
    const auto opened = audiofiles::OpenedAudioFile::open (std::make_unique<CountingStream> (file, taken), file, formats);
    ASSERT_NE (opened, nullptr);
    const auto takenOpening = taken;

    EXPECT_EQ (messageOf ([&]
                          { opened->readAll (2, bound); }),
               "Overheads.flac is too long to load: a track holds at most 268435456 samples over all its channels (46 minutes of stereo at 48 kHz)");
    EXPECT_EQ (taken, takenOpening) << "of " << file.getSize() << " bytes";
}
