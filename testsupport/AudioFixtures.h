#pragma once

#include <cstdint>
#include <filesystem>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace kalvor::testsupport
{
    /** One drum hit in a generated recording: `length` samples of a square wave whose
    magnitude is exactly `levelDb` dBFS (so its peak and its RMS are both `levelDb`),
    starting at `start`, followed by whatever comes next (digital silence unless
    another hit follows). A hit of -100 dB or lower is silent. */
    struct TestHit
    {
        int start = 0;
        int length = 480;
        float levelDb = 0.0f;
    };

    /** A recording of hits, as a microphone track would hold it. Every channel carries
    the same hits; `channelOffsetsDb` raises or lowers single channels (missing
    entries are 0 dB), so a stereo fixture can have a louder right channel. */
    struct TestRecording
    {
        double sampleRate = 48000.0;
        int numChannels = 1;
        int length = 48000;
        std::vector<TestHit> hits;
        std::vector<float> channelOffsetsDb;
    };

    /** The formats fixtures can be written in, all through JUCE's own writers. */
    enum class TestAudioFormat
    {
        wavFloat32,
        wav16,
        wav24,
        flac16,
        flac24
    };

    /** The linear magnitude of a level in dB; 0 for -100 dB and below. */
    float gainFromDb (float levelDb);

    /** Renders the recording into a buffer. */
    juce::AudioBuffer<float> renderRecording (const TestRecording& recording);

    /** Writes the buffer as an audio file, creating parent folders. Fails loudly (throws
    std::runtime_error) when the file cannot be written. */
    void writeAudioFile (const std::filesystem::path& file,
                         const juce::AudioBuffer<float>& audio,
                         double sampleRate,
                         TestAudioFormat format = TestAudioFormat::wavFloat32);

    /** Writes `frames` frames of digital silence, a piece at a time: a file of any length
        without a buffer of that length. */
    void writeSilence (const std::filesystem::path& file,
                       std::int64_t frames,
                       int channels,
                       double sampleRate,
                       TestAudioFormat format);

    /** renderRecording, then writeAudioFile. */
    void writeRecording (const std::filesystem::path& file,
                         const TestRecording& recording,
                         TestAudioFormat format = TestAudioFormat::wavFloat32);

    /** A one-hit file: the hit starts at sample 0 and the file is `length` samples long. */
    void writeSingleHit (const std::filesystem::path& file,
                         int length,
                         float levelDb,
                         int hitLength,
                         double sampleRate = 48000.0,
                         int numChannels = 1);

    /** Overwrites the total sample count in the stream information of a FLAC file that
        JUCE's writer wrote (its first metadata block), as a damaged or crafted file would
        state it: the file holds as much audio as before. */
    void claimFlacLength (const std::filesystem::path& flacFile, std::uint64_t samples);

    /** Cuts a FLAC file that JUCE's writer wrote after its metadata blocks: a header that
        states audio, with no frame of it. */
    void cutFlacAfterItsMetadata (const std::filesystem::path& flacFile);

    /** Makes a WAV file that JUCE's writer wrote claim `frames` frames in its data chunk,
        and gives the file the size that takes: the frames beyond those written are zeros
        of a sparse file, which take no room on the disk. */
    void claimWavLength (const std::filesystem::path& wavFile, std::uint64_t frames);

    /** Writes into the folder recordings in which the framework's readers find no
        samples, and returns their paths: the 70 bytes of FLAC found by fuzzing
        ("tiny.flac"), whose decoder gives up while the file is opened; a 16-bit mono WAV
        without a data chunk ("no data.wav"); and such WAVs of four samples whose data
        chunk comes before the format chunk ("data first.wav"), or whose format or LIST
        chunk states a size of 0xFFFFFFFF ("huge fmt.wav", "huge LIST.wav"). */
    std::vector<std::filesystem::path> writeRecordingsWithoutSamples (const std::filesystem::path& folder);

    /** An audio file as JUCE's readers give it back. */
    struct ReadAudioFile
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
    };

    /** Reads a whole WAV, AIFF or FLAC file; throws std::runtime_error when no reader takes it. */
    ReadAudioFile readAudioFile (const std::filesystem::path& file);
} // namespace kalvor::testsupport
