#pragma once

// Opening and reading the audio files of a sound's tracks. Their paths come from sound
// projects, which travel with kits from one computer to another: a path can lead to a FIFO
// (opening it waits for a writer) or to a device, and a file's header can claim far more
// audio than the file holds. Only a regular file is opened, once, and the audio is read in
// pieces into a buffer that grows with the audio that actually arrives, only while the
// decoder takes bytes from the file to make it, and never beyond what a track may hold.

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <string>

namespace audiofiles
{
    class EndNoticingStream;

    /** The most audio a track holds, in samples over all its channels: 1 GiB as the
        studio's 32-bit float samples, 46 minutes of a stereo recording at 48 kHz or 93
        of a mono one. A track is one microphone's take of a session of drum hits; the
        studio keeps it whole in memory, and cutting, grouping and exporting it add copies
        of its hits, so a track at this bound already asks two or three gigabytes of a
        desktop computer. */
    inline constexpr juce::int64 mostSamplesPerTrack = juce::int64 (1) << 28;

    /** The sentence that refuses a file whose audio a track cannot hold (mostSamplesPerTrack):
        "<file> is too long to load: ...". */
    std::string tooLongToLoad (const juce::String& fileName);

    /** The sentence that refuses a file whose audio cannot be read: one that no registered
        format opens, or whose audio decodes to no samples at all: "<file> is not an audio
        file Studio can read". */
    std::string cannotRead (const juce::String& fileName);

    /** An audio file opened for reading its audio once, from its start. */
    class OpenedAudioFile
    {
    public:
        /** Opens the file when it is a regular file that one of the registered formats
            whose extension it has reads, with a channel count a buffer can have. */
        static std::unique_ptr<OpenedAudioFile> open (const juce::File& file, juce::AudioFormatManager& formats);

        /** The same for a file already opened (app/RegularFiles.h openRegularFile), read
            from its start; `file` names it, and its extension chooses the formats tried. */
        static std::unique_ptr<OpenedAudioFile> open (std::unique_ptr<juce::InputStream> input, const juce::File& file, juce::AudioFormatManager& formats);

        ~OpenedAudioFile();

        const juce::AudioFormatReader& getReader() const { return *reader; }

        /** Reads all the audio the file holds into a new buffer of `channels` channels,
            filled as juce::AudioFormatReader::read fills it (the first channel, and the
            second when the file has more than one). An uncompressed file is read as far
            as its size allows whatever its header says; a compressed one until its
            decoder runs out of data or stops taking bytes from the file to make more.
            Throws std::runtime_error "file length too big" when the header claims more
            than a buffer holds (2147483647 samples); "<file> is too long to load: ..."
            (tooLongToLoad) when the audio is more than `mostSamples` samples over the
            buffer's channels (what is left of a track's mostSamplesPerTrack), which a
            compressed file's header that states so shows before anything is decoded;
            "<file> is not an audio file Studio can read" (cannotRead) when it holds no
            sample; "There is not enough memory to load <file>" when the memory runs out. */
        juce::AudioBuffer<float> readAll (int channels, juce::int64 mostSamples = mostSamplesPerTrack);

    private:
        OpenedAudioFile (std::unique_ptr<juce::AudioFormatReader> readerToUse, EndNoticingStream& stream, juce::int64 fileSize);

        juce::int64 lengthHeldUncompressed() const;
        juce::AudioBuffer<float> readUncompressed (int channels, juce::int64 mostSamples);
        juce::AudioBuffer<float> readCompressed (int channels, juce::int64 mostSamples);
        bool decoderStopped (juce::int64 framesRead) const;
        bool audioFollows (int channels, juce::int64 position);

        std::unique_ptr<juce::AudioFormatReader> reader;
        EndNoticingStream& stream; // owned by the reader
        juce::int64 fileSize = 0;
        juce::String fileName;

        /** Whether the length the reader gives is what the header states. A decoder that
            asked for bytes past the end while the file was opened either decoded the whole
            file to count a length its header leaves out (the framework's FLAC reader does
            so), or met the end of the file inside the header. */
        bool lengthIsStated = true;
    };
} // namespace audiofiles
