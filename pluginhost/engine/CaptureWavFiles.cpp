/*
 * Turns captured float buffers into 24-bit WAV files and checks that the write succeeded.
 * writeCaptureWav is the single writer that the others end in. writeBusWav first copies a bus
 * range into a buffer with the stored channel count. writeSilentWav writes a cleared buffer.
 * convertCapturedWavToMono reads a stereo file back, averages its channels, writes the mono file
 * under a hidden temporary name and then renames it over the original. A bad range or channel
 * count throws std::logic_error; file trouble throws std::runtime_error.
 */
#include "pluginhost/engine/CaptureWavFiles.h"

#include "sound/BorrowedOutputStream.h"
#include "sound/CheckedFileOutputStream.h"

#include <filesystem>
#include <juce_audio_formats/juce_audio_formats.h>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr size_t streamBufferSize = 16384;
        constexpr int bitsPerSample = 24;

        // Appends the file's full path to the message, so every runtime failure names the file
        // concerned.
        [[noreturn]] void fail (const char* message, const juce::File& file)
        {
            throw std::runtime_error (message + file.getFullPathName().toStdString());
        }
    } // namespace

    WrittenLevels writeCaptureWav (const juce::File& file,
                                   const juce::AudioBuffer<float>& audio,
                                   double sampleRate,
                                   int startSample,
                                   int sampleCount)
    {
        // Subtracting instead of adding avoids overflowing startSample + sampleCount; startSample
        // is tested first, so the subtraction cannot overflow either. Example: with 100 samples,
        // start 60 and count 50, the call is refused because 50 > 40.
        if (startSample < 0 || sampleCount < 0 || sampleCount > audio.getNumSamples() - startSample)
            throw std::logic_error ("Captured WAV range lies outside the captured audio");

        // juce::FileOutputStream would append to an existing file and lose the failure of its
        // last write; the checked stream creates the file new and sees every byte.
        CheckedFileOutputStream stream (file, streamBufferSize);

        // A creation failure ends here, with the stream's own status text added to the message.
        if (! stream.openedOk())
            throw std::runtime_error (("Could not create captured WAV: " + file.getFullPathName()
                                       + " (" + stream.getStatus().getErrorMessage() + ")")
                                          .toStdString());

        juce::WavAudioFormat wav;
        // The writer gets this wrapper, not the checked stream, so `stream` is still usable for
        // finish() after the writer is destroyed.
        auto borrowed = std::make_unique<BorrowedOutputStream> (stream);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (borrowed.get(),
                                                                              sampleRate,
                                                                              juce::AudioChannelSet::canonicalChannelSet (audio.getNumChannels()),
                                                                              bitsPerSample,
                                                                              {},
                                                                              0));

        // On failure `borrowed` still owns the wrapper, so it is freed when fail() throws.
        if (writer == nullptr)
            fail ("Could not initialise captured WAV writer: ", file);

        // Ownership is released only after the writer exists; releasing it earlier would leak the
        // wrapper when creation fails.
        borrowed.release(); // the writer owns it now

        // A zero-length range writes no samples and counts as success, so only the header reaches
        // the file.
        const bool written = sampleCount == 0 || writer->writeFromAudioSampleBuffer (audio, startSample, sampleCount);

        // The writer completes the header as it goes; only then has everything been written.
        writer.reset();

        // The stream's finish result is checked as well, so a failure in the last buffered bytes
        // still throws even when the sample write reported success.
        if (! written || ! stream.finish (false))
            fail ("Could not write captured WAV: ", file);

        // The levels come from the in-memory range that was handed to the writer; the file is not
        // read back.
        return measureWrittenLevels (audio, startSample, sampleCount);
    }

    WrittenLevels writeBusWav (const juce::File& file,
                               const juce::AudioBuffer<float>& busAudio,
                               int storedChannels,
                               double sampleRate,
                               int startSample,
                               int sampleCount)
    {
        // Zero or negative counts would make an empty or invalid buffer below, so they are refused
        // as a caller error.
        if (storedChannels <= 0)
            throw std::logic_error ("Mapped output channel count must be positive");

        const auto busChannels = busAudio.getNumChannels();

        // Equal counts need no copy; the bus range is written directly.
        if (storedChannels == busChannels)
            return writeCaptureWav (file, busAudio, sampleRate, startSample, sampleCount);

        // The copies below read this range before writeCaptureWav sees it, so the range is checked
        // here too.
        if (startSample < 0 || sampleCount < 0 || sampleCount > busAudio.getNumSamples() - startSample)
            throw std::logic_error ("Captured WAV range lies outside the captured audio");

        // `stored` holds only the range, starting at index 0, which is why the final write starts
        // at sample 0.
        juce::AudioBuffer<float> stored (storedChannels, sampleCount);
        // Cleared so that stored channels the bus cannot fill stay silent.
        stored.clear();

        // Downmix: each bus channel is scaled by 1/n and summed. Example: stereo samples 0.8 and
        // 0.4 become 0.4 + 0.2 = 0.6.
        if (storedChannels == 1 && busChannels > 1)
        {
            for (int channel = 0; channel < busChannels; ++channel)
                stored.addFrom (0, 0, busAudio, channel, startSample, sampleCount, 1.0f / static_cast<float> (busChannels));
        }
        else if (storedChannels == 2 && busChannels == 1)
        {
            // A mono bus stored as two channels is written identically to both.
            stored.copyFrom (0, 0, busAudio, 0, startSample, sampleCount);
            stored.copyFrom (1, 0, busAudio, 0, startSample, sampleCount);
        }
        else
        {
            // Example: a 2-channel bus stored as 4 keeps channels 0 and 1 and leaves 2 and 3
            // silent; a 6-channel bus stored as 3 keeps only its first three channels.
            for (int channel = 0; channel < std::min (storedChannels, busChannels); ++channel)
                stored.copyFrom (channel, 0, busAudio, channel, startSample, sampleCount);
        }

        return writeCaptureWav (file, stored, sampleRate, 0, sampleCount);
    }

    // The silence is built in memory and sent through writeCaptureWav, so the file gets the same
    // creation and write checks.
    void writeSilentWav (const juce::File& file, double sampleRate, int numChannels, int sampleCount)
    {
        juce::AudioBuffer<float> silence (numChannels, sampleCount);
        silence.clear();
        writeCaptureWav (file, silence, sampleRate, 0, sampleCount);
    }

    void convertCapturedWavToMono (const juce::File& file)
    {
        juce::AudioBuffer<float> mono;
        double sampleRate = 0.0;

        {
            // The enclosing block destroys the reader and its stream before the rename below
            // replaces the file.
            auto input = file.createInputStream();

            if (input == nullptr || input->failedToOpen())
                fail ("Could not reopen captured WAV: ", file);

            juce::WavAudioFormat wav;
            // Passing true makes the reader delete the released stream itself, including when it
            // cannot open it.
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.release(), true));

            // The length bound lets the int cast below keep every sample; an empty file is refused
            // instead of being written as an empty mono file.
            if (reader == nullptr
                || reader->numChannels != 2
                || reader->lengthInSamples <= 0
                || reader->lengthInSamples > std::numeric_limits<int>::max())
                fail ("Captured stereo WAV cannot be converted to mono: ", file);

            const auto length = static_cast<int> (reader->lengthInSamples);
            juce::AudioBuffer<float> stereo (2, length);

            if (! reader->read (&stereo, 0, length, 0, true, true))
                fail ("Could not read captured stereo WAV: ", file);

            sampleRate = reader->sampleRate;
            mono.setSize (1, length);

            const auto* left = stereo.getReadPointer (0);
            const auto* right = stereo.getReadPointer (1);
            auto* out = mono.getWritePointer (0);

            // Plain average: 0.5 and -0.5 become 0, and 1.0 and 1.0 stay 1.0.
            for (int i = 0; i < length; ++i)
                out[i] = (left[i] + right[i]) * 0.5f;
        }

        // Written complete under a temporary name first: only a mono file that reached the
        // disk whole replaces the two-channel one. The temporary file goes with `temporary`
        // whenever it is left behind.
        const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        // Going through writeCaptureWav means the mono file passes the same write checks before it
        // can replace anything.
        writeCaptureWav (temporary.getFile(), mono, sampleRate, 0, mono.getNumSamples());

        // rename() replaces the target in one step; juce::File::moveFileTo would delete the
        // two-channel file first and lose it if the move then failed.
        std::error_code error;
        std::filesystem::rename (temporary.getFile().getFullPathName().toStdString(), file.getFullPathName().toStdString(), error);

        // On error the temporary file is removed when `temporary` goes out of scope, and the
        // two-channel file is left unchanged.
        if (error)
            fail ("Could not commit captured mono WAV: ", file);
    }
} // namespace kalvor::pluginhost
