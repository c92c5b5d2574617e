#pragma once

// Opening and reading the audio files of a sound's tracks. Their paths come from sound
// projects, which travel with kits from one computer to another: a path can lead to a FIFO
// (opening it waits for a writer) or to a device, and a file's header can claim far more
// audio than the file holds. Only a regular file is opened, once, and the audio is read in
// pieces into a buffer that grows with the audio that actually arrives.

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace audiofiles
{
    class EndNoticingStream;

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
            decoder runs out of data. Throws std::runtime_error "file length too big"
            beyond what a buffer holds (2147483647 samples). */
        juce::AudioBuffer<float> readAll (int channels);

    private:
        OpenedAudioFile (std::unique_ptr<juce::AudioFormatReader> readerToUse, EndNoticingStream& stream, juce::int64 fileSize);

        juce::int64 lengthHeldUncompressed() const;
        juce::AudioBuffer<float> readUncompressed (int channels);
        juce::AudioBuffer<float> readCompressed (int channels);

        std::unique_ptr<juce::AudioFormatReader> reader;
        EndNoticingStream& stream; // owned by the reader
        juce::int64 fileSize = 0;
    };
} // namespace audiofiles
