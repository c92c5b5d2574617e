#include "SoundTestSupport.h"
#include "app/Utf8Paths.h"
#include "sound/AudioFileReading.h"
#include "sound/FatSample.h"
#include "testsupport/Exceptions.h"
#include "testsupport/OpenSwaps.h"

#include <cstdio>
#include <gtest/gtest.h>
#if ! defined(_WIN32)
    #include <sys/resource.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

using kalvor::testsupport::messageOf;

using namespace soundtest;
using kalvor::testsupport::TestAudioFormat;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeSingleHit;

namespace
{
    /** Writes a WAV of one short hit, then overwrites header bytes `offset` bytes after
        the id of the named chunk, as a damaged file would hold them. Returns the file's
        size in bytes. */
    std::size_t writeHitWithDamagedHeader (const std::filesystem::path& file, std::string_view chunkId, std::size_t offset, std::string_view damaged)
    {
        writeSingleHit (file, 100, -6.0f, 50);

        auto bytes = kalvor::testsupport::readFile (file);
        const auto chunk = bytes.find (chunkId);
        EXPECT_NE (chunk, std::string::npos);
        bytes.replace (chunk + offset, damaged.size(), damaged);
        kalvor::testsupport::writeFile (file, bytes);
        return bytes.size();
    }

#if ! defined(_WIN32)
    /** Limits the process's address space to what it takes now and `bytes` more while it
        lives, as a computer whose memory is nearly all taken would. */
    class AddressSpaceHeadroom
    {
    public:
        explicit AddressSpaceHeadroom (rlim_t bytes)
        {
            long pages = 0;
            if (auto* statm = std::fopen ("/proc/self/statm", "r"))
            {
                EXPECT_EQ (std::fscanf (statm, "%ld", &pages), 1);
                std::fclose (statm);
            }

            EXPECT_EQ (::getrlimit (RLIMIT_AS, &previous), 0);
            auto limited = previous;
            limited.rlim_cur = static_cast<rlim_t> (pages) * static_cast<rlim_t> (::sysconf (_SC_PAGESIZE)) + bytes;
            EXPECT_GT (pages, 0);
            EXPECT_EQ (::setrlimit (RLIMIT_AS, &limited), 0);
        }

        ~AddressSpaceHeadroom() { ::setrlimit (RLIMIT_AS, &previous); }

        AddressSpaceHeadroom (const AddressSpaceHeadroom&) = delete;
        AddressSpaceHeadroom& operator= (const AddressSpaceHeadroom&) = delete;

    private:
        rlimit previous {};
    };
#endif
} // namespace

TEST (TrackLoading, IndividualFilesLoadInNaturalOrderEndToEnd)
{
    TestFolder folder;
    writeSingleHit (folder / "hit10.wav", 300, -3.0f, 100);
    writeSingleHit (folder / "hit9.wav", 200, -6.0f, 100);
    writeSingleHit (folder / "hit1.wav", 100, 0.0f, 50);

    Track track;
    track.loadTrackFiles (urlsOf ({ folder / "hit10.wav", folder / "hit9.wav", folder / "hit1.wav" }));

    ASSERT_EQ (chopStarts (track), (std::vector<int> { 0, 100, 300 }));
    EXPECT_EQ (track.files[0].getLocalFile().getFileName(), "hit1.wav");
    EXPECT_EQ (track.files[2].getLocalFile().getFileName(), "hit10.wav");
    EXPECT_EQ (track.totalLength, 600);
    EXPECT_EQ (track.buffer->getNumSamples(), 600);
    EXPECT_EQ (track.sampleRate, 48000.0);
    EXPECT_TRUE (track.individualWavs);
    EXPECT_EQ (track.name, "hit");

    const auto& second = *track.chops->at (100);
    EXPECT_EQ (second.end, 300);
    EXPECT_EQ (second.length, 200);
    EXPECT_EQ (second.fileName, "hit9.wav");
    EXPECT_EQ (second.namePrefix, "hit");
    EXPECT_EQ (second.nameNumber, "9");
    EXPECT_EQ (second.level, -100.0);
    EXPECT_TRUE (second.active);

    // Each file's audio lies at its chop: hit9's burst at -6 dB starts at 100.
    EXPECT_NEAR (track.buffer->getSample (0, 100), kalvor::testsupport::gainFromDb (-6.0f), 1e-6);
    EXPECT_EQ (track.buffer->getSample (0, 299), 0.0f);
}

TEST (TrackLoading, TrackNamesFromFileNames)
{
    struct Case
    {
        std::vector<std::string> files;
        std::string expectedName;
    };

    const Case cases[] = {
        { { "Snare Top.wav" }, "Snare Top" },
        { { "Snare Top 1.wav", "Snare Top 2.wav" }, "Snare Top " },
        { { "1.wav", "2.wav" }, "" }, // the file-name fallback is for one file only
        { { "take.01.wav" }, "take.01" }, // a single file has no name parts: its name without extension
        { { "take1/Tom Hard.wav", "take2/Tom Hard.wav" }, "Tom Hard" }, // no number in the names tells them apart
    };

    for (const auto& c : cases)
    {
        TestFolder folder;
        std::vector<std::filesystem::path> paths;

        for (const auto& file : c.files)
        {
            std::filesystem::create_directories ((folder / file).parent_path());
            writeSingleHit (folder / file, 100, 0.0f, 10);
            paths.push_back (folder / file);
        }

        Track track;
        track.loadTrackFiles (urlsOf (paths));
        EXPECT_EQ (track.name, c.expectedName) << c.files.front();
    }
}

TEST (TrackLoading, LongWavTakesTheFileNameWithoutExtension)
{
    TestFolder folder;
    kalvor::testsupport::TestRecording recording;
    recording.numChannels = 2;
    recording.sampleRate = 44100.0;
    recording.length = 44100;
    writeRecording (folder / "take.01.flac", recording, TestAudioFormat::flac24);

    Track track;
    track.loadLongWav (urlOf (folder / "take.01.flac"));

    EXPECT_EQ (track.name, "take.01");
    EXPECT_EQ (track.totalLength, 44100);
    EXPECT_EQ (track.buffer->getNumChannels(), 2);
    EXPECT_EQ (track.sampleRate, 44100.0);
    EXPECT_FALSE (track.individualWavs);
    EXPECT_TRUE (track.chops->empty());
}

TEST (TrackLoading, FailuresNameTheFile)
{
    TestFolder folder;
    kalvor::testsupport::writeFile (folder / "notes.wav", "these are not samples");
    writeSingleHit (folder / "good.wav", 100, 0.0f, 10);

    const auto missing = folder / "missing.wav";
    Track longTrack;
    EXPECT_EQ (messageOf ([&]
                          { longTrack.loadLongWav (urlOf (missing)); }),
               kalvor::studio::utf8Of (missing) + " does not exist");
    EXPECT_EQ (longTrack.name, "missing") << "the name is set before anything is checked";

    Track notAudio;
    EXPECT_EQ (messageOf ([&]
                          { notAudio.loadLongWav (urlOf (folder / "notes.wav")); }),
               "notes.wav is not an audio file Studio can read");
    EXPECT_EQ (notAudio.buffer, nullptr);

    Track individual;
    EXPECT_EQ (messageOf ([&]
                          { individual.loadTrackFiles (urlsOf ({ folder / "good.wav", folder / "notes.wav" })); }),
               "Can't find: notes.wav");

    Track empty;
    EXPECT_EQ (messageOf ([&]
                          { empty.loadLongWav (juce::URL()); }),
               " does not exist");
}

TEST (TrackLoading, FilesOfOneTrackMustShareTheirSampleRate)
{
    TestFolder folder;
    writeSingleHit (folder / "hit1.wav", 100, 0.0f, 10, 48000.0);
    writeSingleHit (folder / "hit2.wav", 100, 0.0f, 10, 44100.0);

    Track track;
    EXPECT_EQ (messageOf ([&]
                          { track.loadTrackFiles (urlsOf ({ folder / "hit1.wav", folder / "hit2.wav" })); }),
               "hit2.wav is recorded at 44100 Hz, but hit1.wav is at 48000 Hz: all files of a sound must have the same sample rate");
    EXPECT_EQ (track.buffer, nullptr);
}

TEST (TrackLoading, TracksOfOneSoundMustShareTheirSampleRate)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    auto recording = hitsAt ({ 0 }, { 0.0f }, 4800);
    addLongWavTrack (*importer, folder, "close.wav", recording, { 0 });

    recording.sampleRate = 44100.0;
    writeRecording (folder / "room.wav", recording);

    EXPECT_EQ (messageOf ([&]
                          { importer->addTrack ({ urlOf (folder / "room.wav") }, DrumImporter::TrackImportMode::longWav, cutsAt ({ 0 })); }),
               "room.wav is recorded at 44100 Hz, but the sound's other tracks are at 48000 Hz: all tracks of a sound must have the same sample rate");
    EXPECT_EQ (importer->tracks->size(), 1u);
    EXPECT_EQ (importer->sampleRate, 48000.0);
    EXPECT_EQ (importer->trackSourceNames.size(), 1u);
}

TEST (TrackLoading, AHeaderClaimingMoreAudioThanTheFileHoldsReadsWhatIsThere)
{
    TestFolder folder;
    const auto file = folder / "cut short.wav";

    // A recording cut short, or damaged: its data chunk claims about two gigabytes.
    const auto mostTheFileHolds = static_cast<int> (writeHitWithDamagedHeader (file, "data", 4, std::string_view ("\xf0\xff\xff\x7f", 4)));

    Track longRecording;
    longRecording.loadLongWav (urlOf (file));
    EXPECT_GE (longRecording.totalLength, 100);
    EXPECT_LE (longRecording.totalLength, mostTheFileHolds);
    EXPECT_NEAR (longRecording.buffer->getSample (0, 0), kalvor::testsupport::gainFromDb (-6.0f), 1e-3);

    Track hits;
    hits.loadTrackFiles (urlsOf ({ file }));
    EXPECT_EQ (hits.totalLength, longRecording.totalLength);
}

TEST (TrackLoading, ACompressedFileWhoseHeaderClaimsMoreThanItHoldsReadsWhatIsThere)
{
    TestFolder folder;
    const auto file = folder / "liar.flac";
    kalvor::testsupport::TestRecording recording;
    recording.length = 20000;
    recording.hits = { { 0, 20000, -6.0f } };
    writeRecording (file, recording, TestAudioFormat::flac16);

    // Taken at its word, this header would have the track allocate a gigabyte, all a
    // track may hold; the buffer grows with the audio that is decoded, and ends where the
    // audio does.
    kalvor::testsupport::claimFlacLength (file, audiofiles::mostSamplesPerTrack);

    Track longRecording;
    longRecording.loadLongWav (urlOf (file));
    EXPECT_EQ (longRecording.totalLength, 20000);
    EXPECT_EQ (longRecording.buffer->getNumSamples(), 20000);
    EXPECT_NEAR (longRecording.buffer->getSample (0, 19999), -kalvor::testsupport::gainFromDb (-6.0f), 1e-3);

    Track hits;
    hits.loadTrackFiles (urlsOf ({ file }));
    EXPECT_EQ (hits.totalLength, 20000);

    // More than a track can hold is refused before anything is decoded.
    kalvor::testsupport::claimFlacLength (file, audiofiles::mostSamplesPerTrack + 1);
    const auto refusal = "liar.flac is too long to load: a track holds at most 268435456 samples over all its channels (46 minutes of stereo at 48 kHz)";
    EXPECT_EQ (messageOf ([&]
                          { Track().loadLongWav (urlOf (file)); }),
               refusal);
    EXPECT_EQ (messageOf ([&]
                          { Track().loadTrackFiles (urlsOf ({ file })); }),
               refusal);

    kalvor::testsupport::claimFlacLength (file, 4000000000);
    EXPECT_EQ (messageOf ([&]
                          { Track().loadLongWav (urlOf (file)); }),
               "file length too big");
}

TEST (TrackLoading, ARecordingWithoutSamplesIsRefusedAndLeavesTheSoundAsItWas)
{
    // Each of these opens as audio and holds no sample the framework can read. The FLAC,
    // found by fuzzing, has a second stream information block that runs past the end of
    // the file: the decoder gives up while the file is opened, and the framework's reader
    // hands out its own silence for as long as it is asked, here for billions of samples
    // on eight channels; the decoder takes no more bytes, and reading stops once that
    // shows.
    TestFolder folder;
    const auto empty = kalvor::testsupport::writeRecordingsWithoutSamples (folder / "empty");

    FatSample sample (48000.0);
    FatSample::LayerFileJob layers;
    layers.folder = folder / "empty";

    for (const auto& file : empty)
    {
        const auto name = kalvor::studio::utf8Of (file.filename());
        SCOPED_TRACE (name);
        const auto refusal = name + " is not an audio file Studio can read";

        for (const auto mode : { DrumImporter::TrackImportMode::longWav, DrumImporter::TrackImportMode::individualWavs })
        {
            const auto sound = std::make_shared<DrumImporter> (false);
            EXPECT_EQ (messageOf ([&]
                                  { sound->addTrack ({ urlOf (file) }, mode, {}); }),
                       refusal);
            EXPECT_TRUE (sound->tracks->empty());
            EXPECT_TRUE (sound->trackSourceNames.empty());
            EXPECT_EQ (sound->longestTrackLength, 0);
        }

        layers.fileNames.push_back (name);
        layers.results.resize (layers.fileNames.size());
        EXPECT_EQ (messageOf ([&]
                              { sample.loadLayerFile (layers, static_cast<int> (layers.fileNames.size()) - 1); }),
                   refusal);
    }
}

TEST (TrackLoading, ARecordingLongerThanATrackHoldsIsRefused)
{
    // The most a track holds: 268435456 samples, here 2^25 frames of eight channels, 5
    // minutes 49 seconds at 96 kHz. This WAV holds a frame more, and its size says so
    // before anything is read: it is a sparse file of zeros.
    TestFolder folder;
    const auto wav = folder / "Overhead.wav";
    kalvor::testsupport::writeSilence (wav, 1, 8, 96000.0, TestAudioFormat::wav16);
    kalvor::testsupport::claimWavLength (wav, (std::uint64_t (1) << 25) + 1);

    const auto refusal = "Overhead.wav is too long to load: a track holds at most 268435456 samples over all its channels (46 minutes of stereo at 48 kHz)";
    EXPECT_EQ (messageOf ([&]
                          { Track().loadLongWav (urlOf (wav)); }),
               refusal);
    EXPECT_EQ (messageOf ([&]
                          { Track().loadTrackFiles (urlsOf ({ wav })); }),
               refusal);
}

// Linux only: FIFOs and device files stand where a file is expected.
#if ! defined(_WIN32)
TEST (TrackLoading, AFifoOrADeviceIsRefusedWithoutBeingOpened)
{
    TestFolder folder;
    ASSERT_EQ (::mkfifo ((folder / "fifo.wav").c_str(), 0600), 0);

    // Opening the FIFO would wait for a writer for ever, reading the device would never
    // end: the loads fail at once, as for a file that is no audio.
    EXPECT_EQ (messageOf ([&]
                          { Track().loadLongWav (urlOf (folder / "fifo.wav")); }),
               "fifo.wav is not an audio file Studio can read");
    EXPECT_EQ (messageOf ([&]
                          { Track().loadTrackFiles (urlsOf ({ folder / "fifo.wav" })); }),
               "Can't find: fifo.wav");

    std::filesystem::create_symlink ("/dev/zero", folder / "zero.wav");
    EXPECT_EQ (messageOf ([&]
                          { Track().loadLongWav (urlOf (folder / "zero.wav")); }),
               "zero.wav is not an audio file Studio can read");
}

TEST (TrackLoading, AFileSwappedAsItIsOpenedIsTakenForWhatItIs)
{
    TestFolder folder;
    writeSingleHit (folder / "kick.wav", 100, -6.0f, 50);
    writeSingleHit (folder / "long.wav", 5000, -6.0f, 50);

    // A FIFO put in the file's place is not waited for.
    {
        const kalvor::testsupport::ScopedOpenSwap swapAtOpen (folder / "kick.wav", [&]
                                                              { kalvor::testsupport::replaceWithFifo (folder / "kick.wav"); });
        EXPECT_EQ (messageOf ([&]
                              { Track().loadLongWav (urlOf (folder / "kick.wav")); }),
                   "kick.wav is not an audio file Studio can read");
        EXPECT_TRUE (swapAtOpen.swapped());
    }

    // A link to another recording is read whole, the file's size taken from the file read.
    writeSingleHit (folder / "snare.wav", 100, -6.0f, 50);
    const kalvor::testsupport::ScopedOpenSwap swapAtOpen (folder / "snare.wav", [&]
                                                          { kalvor::testsupport::replaceWithLink (folder / "snare.wav", folder / "long.wav"); });
    Track track;
    track.loadLongWav (urlOf (folder / "snare.wav"));
    EXPECT_TRUE (swapAtOpen.swapped());
    EXPECT_EQ (track.totalLength, 5000);
}
#endif

// Linux only: a limit on the address space stands for a computer whose memory runs out.
#if ! defined(_WIN32)
TEST (TrackLoading, RunningOutOfMemoryIsToldInTheStudiosWords)
{
    TestFolder folder;
    const auto wav = folder / "Overhead.wav";
    kalvor::testsupport::writeSilence (wav, 1, 8, 48000.0, TestAudioFormat::wav16);
    kalvor::testsupport::claimWavLength (wav, 1 << 24); // 512 MiB as the studio's samples

    std::string whole, hits;
    {
        const AddressSpaceHeadroom headroom (128 << 20);
        whole = messageOf ([&]
                           { Track().loadLongWav (urlOf (wav)); });
        hits = messageOf ([&]
                          { Track().loadTrackFiles (urlsOf ({ wav })); });
    }

    EXPECT_EQ (whole, "There is not enough memory to load Overhead.wav");
    EXPECT_EQ (hits, "There is not enough memory to load Overhead.wav");
}
#endif

TEST (TrackLoading, AChannelCountTheFrameworkMisreadsIsRefusedLikeAnUnreadableFile)
{
    TestFolder folder;
    const auto file = folder / "Kick.wav";

    // A header stating 65534 channels, which the framework reads as about four billion.
    writeHitWithDamagedHeader (file, "fmt ", 10, "\xfe\xff");

    EXPECT_EQ (messageOf ([&]
                          { Track().loadLongWav (urlOf (file)); }),
               "Kick.wav is not an audio file Studio can read");
    EXPECT_EQ (messageOf ([&]
                          { Track().loadTrackFiles (urlsOf ({ file })); }),
               "Can't find: Kick.wav");
}
