/*
 * Writes audio buffers as 24-bit WAV or 16/24-bit FLAC files in the target's folder. writeWav and
 * writeFlac only supply a lambda that builds the JUCE format writer; writeFile does the shared
 * work: the path, the folder, removing an old file, opening a checked stream, handing the writer a
 * borrowed wrapper of it and checking the final flush. Each failure throws std::runtime_error
 * naming the path. The FLAC format comes from one process-wide AudioFormatManager built on first
 * use.
 */
#include "sound/RenderTarget.h"

#include "app/JsonFiles.h"
#include "app/Logging.h"
#include "app/Utf8Text.h"
#include "sound/BorrowedOutputStream.h"
#include "sound/CheckedFileOutputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <stdexcept>

namespace
{
    // A 16 KiB buffer for each file's output stream.
    constexpr size_t streamBufferSize = 16384;

    /** The FLAC format, looked up once per process; only read afterwards. */
    juce::AudioFormat& flacFormat()
    {
        struct Formats
        {
            Formats() { manager.registerBasicFormats(); }
            juce::AudioFormatManager manager;
        };

        // A function-local static is initialised once even when several threads make the first
        // call together, so the formats are registered only once.
        static Formats formats;
        auto* format = formats.manager.findFormatForFileExtension (".flac");

        // With no format registered for ".flac" the caller gets the same error as when a writer
        // cannot be made.
        if (format == nullptr)
            throw std::runtime_error ("could not create writer");

        return *format;
    }

    std::string describe (const std::filesystem::path& path)
    {
        return kalvor::studio::utf8Of (path);
    }

    template <typename MakeWriter>
    void writeFile (const RenderTarget& target,
                    const juce::AudioBuffer<float>& buffer,
                    int numSamples,
                    const std::filesystem::path& fileName,
                    const char* extension,
                    MakeWriter&& makeWriter)
    {
        // Only the last extension is replaced: "kick.flac" with ".wav" becomes "kick.wav" inside
        // the folder.
        const auto path = target.folder / std::filesystem::path (fileName).replace_extension (extension);
        // Checked before each file, so a folder removed between files is created again.
        target.prepareFolder();

        // An existing file is deleted so the new one starts empty.
        if (std::filesystem::exists (path))
            std::filesystem::remove (path);

        CheckedFileOutputStream stream (kalvor::studio::fileOf (path), streamBufferSize);

        if (! stream.openedOk())
            throw std::runtime_error (fmt::format ("could not open {}: {}", describe (path), stream.getStatus().getErrorMessage().toStdString()));

        // The wrapper stays owned here until a writer exists, so a failed creation frees it on
        // return while `stream` itself remains on the stack for the final check.
        auto borrowed = std::make_unique<BorrowedOutputStream> (stream);
        std::unique_ptr<juce::AudioFormatWriter> writer (makeWriter (borrowed.get()));

        if (writer == nullptr)
            throw std::runtime_error ("could not create writer");

        borrowed.release(); // the writer owns it now

        // A count of zero or less writes no audio but still yields a file with a header, and
        // counts as written.
        const bool written = numSamples <= 0 || writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        // The writer must be gone before finish so the header it writes on destruction reaches the
        // stream first.
        writer.reset(); // writes the final header

        // When the stream reports no error, the failure is laid on the encoder.
        if (! written || ! stream.finish (false))
            throw std::runtime_error (fmt::format ("could not write {}: {}",
                                                   describe (path),
                                                   stream.getStatus().failed() ? stream.getStatus().getErrorMessage().toStdString()
                                                                               : std::string ("the encoder failed")));
    }
} // namespace

void RenderTarget::prepareFolder() const
{
    if (std::filesystem::exists (folder))
        return;

    studiolog::warn ("this path does not exit: {}, creating it ...", kalvor::studio::utf8Of (folder));
    createFolder (folder);
}

void RenderTarget::writeWav (const juce::AudioBuffer<float>& buffer, int numSamples, const std::filesystem::path& fileName) const
{
    writeFile (*this, buffer, numSamples, fileName, ".wav", [&] (juce::OutputStream* stream)
               {
                   juce::WavAudioFormat wav;
                   // canonicalChannelSet maps the channel count to a layout: 1 gives mono, 2
                   // stereo.
                   return wav.createWriterFor (stream, sampleRate, juce::AudioChannelSet::canonicalChannelSet (buffer.getNumChannels()), 24, {}, 0); });
}

void RenderTarget::writeFlac (const juce::AudioBuffer<float>& buffer, int numSamples, const std::filesystem::path& fileName, int bitsPerSample) const
{
    writeFile (*this, buffer, numSamples, fileName, ".flac", [&] (juce::OutputStream* stream)
               { return flacFormat().createWriterFor (stream, sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bitsPerSample, {}, 0); });
}
