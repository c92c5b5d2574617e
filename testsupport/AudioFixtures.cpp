/*
 * Builds and inspects audio fixtures for tests. renderRecording turns a TestRecording's hits into
 * a buffer, and the write functions save buffers or silence through JUCE's WAV and FLAC writers.
 * claimFlacLength, cutFlacAfterItsMetadata and claimWavLength rewrite finished files so their
 * headers or contents disagree with the audio. writeRecordingsWithoutSamples assembles malformed
 * files byte by byte, and readAudioFile loads a file back with JUCE's basic formats. Failures
 * throw std::runtime_error naming the file.
 */
#include "testsupport/AudioFixtures.h"
#include "app/Utf8Text.h"

#include "testsupport/TestFolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kalvor::testsupport
{
    // Converts decibels to amplitude as 10^(dB/20), treating -100 dB and below as silence: -6 dB
    // gives about 0.501, and -100 gives 0.
    float gainFromDb (float levelDb)
    {
        return levelDb > -100.0f ? std::pow (10.0f, levelDb / 20.0f) : 0.0f;
    }

    // Renders each hit as a square wave at half the sample rate, alternating +magnitude and
    // -magnitude and clipped to the recording. Hits are written in order, so a later overlapping
    // hit overwrites an earlier one.
    juce::AudioBuffer<float> renderRecording (const TestRecording& recording)
    {
        juce::AudioBuffer<float> audio (recording.numChannels, recording.length);
        audio.clear();

        for (int channel = 0; channel < recording.numChannels; ++channel)
        {
            // Channels past the end of the offsets list get 0 dB, so a shorter list only shifts
            // the first channels.
            const auto offsetDb = static_cast<std::size_t> (channel) < recording.channelOffsetsDb.size()
                                      ? recording.channelOffsetsDb[static_cast<std::size_t> (channel)]
                                      : 0.0f;
            auto* samples = audio.getWritePointer (channel);

            for (const auto& hit : recording.hits)
            {
                const auto magnitude = gainFromDb (hit.levelDb + offsetDb);
                // Hits that start before 0 or run past the end are trimmed: the loop starts at
                // max(0, start) and stops at the recording length.
                const auto end = std::min (recording.length, hit.start + hit.length);

                for (int i = std::max (0, hit.start); i < end; ++i)
                    samples[i] = ((i - hit.start) % 2 == 0) ? magnitude : -magnitude;
            }
        }

        return audio;
    }

    namespace
    {
        /** A writer of that format for the file, which it owns; the file is made anew. */
        std::unique_ptr<juce::AudioFormatWriter> openWriter (const std::filesystem::path& file, double sampleRate, int channels, TestAudioFormat format)
        {
            std::filesystem::create_directories (file.parent_path());

            std::unique_ptr<juce::AudioFormat> audioFormat;
            int bits = 24;

            switch (format)
            {
                case TestAudioFormat::wavFloat32:
                    audioFormat = std::make_unique<juce::WavAudioFormat>();
                    bits = 32;
                    break;
                case TestAudioFormat::wav16:
                    audioFormat = std::make_unique<juce::WavAudioFormat>();
                    bits = 16;
                    break;
                case TestAudioFormat::wav24:
                    audioFormat = std::make_unique<juce::WavAudioFormat>();
                    break;
                case TestAudioFormat::flac16:
                    audioFormat = std::make_unique<juce::FlacAudioFormat>();
                    bits = 16;
                    break;
                case TestAudioFormat::flac24:
                    audioFormat = std::make_unique<juce::FlacAudioFormat>();
                    break;
            }

            const juce::File target (kalvor::studio::fileOf (file));
            // JUCE's file output stream writes after any existing contents, so the old file is
            // deleted first to start empty.
            target.deleteFile();
            auto stream = target.createOutputStream();

            if (stream == nullptr)
                throw std::runtime_error ("can't create fixture " + kalvor::studio::utf8Of (file));

            std::unique_ptr<juce::AudioFormatWriter> writer (
                audioFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), bits, {}, 0));

            if (writer == nullptr)
                throw std::runtime_error ("no writer for fixture " + kalvor::studio::utf8Of (file));

            // Released only once the writer exists, so when createWriterFor fails the stream is
            // still freed by its unique_ptr.
            stream.release(); // the writer owns the stream now
            return writer;
        }
    } // namespace

    void writeAudioFile (const std::filesystem::path& file,
                         const juce::AudioBuffer<float>& audio,
                         double sampleRate,
                         TestAudioFormat format)
    {
        const auto writer = openWriter (file, sampleRate, audio.getNumChannels(), format);

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw std::runtime_error ("can't write fixture " + kalvor::studio::utf8Of (file));
    }

    void writeSilence (const std::filesystem::path& file, std::int64_t frames, int channels, double sampleRate, TestAudioFormat format)
    {
        const auto writer = openWriter (file, sampleRate, channels, format);
        // Writes in blocks of 65536 frames so long files need no large buffer: 150000 frames go
        // out as 65536, 65536 and 18928.
        juce::AudioBuffer<float> silence (channels, 1 << 16);
        silence.clear();

        for (std::int64_t written = 0; written < frames;)
        {
            const auto count = static_cast<int> (std::min<std::int64_t> (silence.getNumSamples(), frames - written));

            if (! writer->writeFromAudioSampleBuffer (silence, 0, count))
                throw std::runtime_error ("can't write fixture " + kalvor::studio::utf8Of (file));

            written += count;
        }
    }

    void writeRecording (const std::filesystem::path& file, const TestRecording& recording, TestAudioFormat format)
    {
        writeAudioFile (file, renderRecording (recording), recording.sampleRate, format);
    }

    void writeSingleHit (const std::filesystem::path& file,
                         int length,
                         float levelDb,
                         int hitLength,
                         double sampleRate,
                         int numChannels)
    {
        TestRecording recording;
        recording.sampleRate = sampleRate;
        recording.numChannels = numChannels;
        recording.length = length;
        // One hit from sample 0, hitLength samples long at levelDb; the rest of the length is
        // silence.
        recording.hits = { { 0, hitLength, levelDb } };
        writeRecording (file, recording);
    }

    // Overwrites the stream-information block's 36-bit total sample count in place and leaves the
    // audio as it is, so the file claims a length it does not hold.
    void claimFlacLength (const std::filesystem::path& flacFile, std::uint64_t samples)
    {
        juce::MemoryBlock bytes;
        const juce::File file (kalvor::studio::juceTextOf (flacFile));

        // "fLaC", then the stream information block: a 4-byte block header and 34 bytes,
        // whose 36-bit total sample count starts in the low half of byte 13.
        constexpr std::size_t total = 4 + 4 + 13;
        // Needs five bytes from offset 21 and a first metadata block of type 0 (the low seven bits
        // of byte 4); otherwise it throws.
        if (! file.loadFileAsData (bytes) || bytes.getSize() < total + 5 || std::memcmp (bytes.getData(), "fLaC", 4) != 0
            || (static_cast<const std::uint8_t*> (bytes.getData())[4] & 0x7f) != 0)
            throw std::runtime_error ("not a FLAC file that starts with its stream information: " + kalvor::studio::utf8Of (flacFile));

        auto* data = static_cast<std::uint8_t*> (bytes.getData());
        // The top four of the 36 bits go into byte 21's low half, keeping its high half, then four
        // bytes follow big-endian. For 0x123456789, byte 21 gets 1 in its low half, followed by
        // 0x23, 0x45, 0x67 and 0x89; higher bits are dropped by the masks.
        data[total] = static_cast<std::uint8_t> ((data[total] & 0xf0) | ((samples >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            data[total + 1 + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> ((samples >> (24 - 8 * i)) & 0xff);

        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            throw std::runtime_error ("cannot rewrite " + kalvor::studio::utf8Of (flacFile));
    }

    // Truncates a FLAC file right after its last metadata block, keeping the header and dropping
    // every audio frame.
    void cutFlacAfterItsMetadata (const std::filesystem::path& flacFile)
    {
        const auto bytes = readFile (flacFile);

        if (bytes.compare (0, 4, "fLaC") != 0)
            throw std::runtime_error ("not a FLAC file: " + kalvor::studio::utf8Of (flacFile));

        // Each metadata block: a byte whose top bit marks the last block, then its length
        // in three bytes.
        std::size_t end = 4;

        for (bool last = false; ! last;)
        {
            if (end + 4 > bytes.size())
                throw std::runtime_error ("a FLAC file's metadata runs past its end: " + kalvor::studio::utf8Of (flacFile));

            const auto byteAt = [&] (std::size_t at)
            { return static_cast<std::size_t> (static_cast<std::uint8_t> (bytes[at])); };
            last = (byteAt (end) & 0x80) != 0;
            // Skips this block's four-byte header and its 24-bit big-endian length; a 34-byte
            // stream information block first moves end from 4 to 42.
            end += 4 + ((byteAt (end + 1) << 16) | (byteAt (end + 2) << 8) | byteAt (end + 3));
        }

        // Throws when nothing follows the metadata, since the file then has no frames to remove.
        if (end >= bytes.size())
            throw std::runtime_error ("a FLAC file without frames: " + kalvor::studio::utf8Of (flacFile));

        writeFile (flacFile, bytes.substr (0, end));
    }

    // Rewrites the RIFF and data chunk sizes to claim the given frame count. It then cuts the file
    // at the start of the samples and resizes it to the claimed length, so the new samples read as
    // zeros.
    void claimWavLength (const std::filesystem::path& wavFile, std::uint64_t frames)
    {
        juce::MemoryBlock bytes;
        const juce::File file (kalvor::studio::juceTextOf (wavFile));
        const auto fail = [&]
        { return std::runtime_error ("not a WAV file of JUCE's writer: " + kalvor::studio::utf8Of (wavFile)); };

        if (! file.loadFileAsData (bytes) || bytes.getSize() < 44 || std::memcmp (bytes.getData(), "RIFF", 4) != 0)
            throw fail();

        auto* data = static_cast<std::uint8_t*> (bytes.getData());
        const std::string_view text (reinterpret_cast<const char*> (data), bytes.getSize());
        const auto format = text.find ("fmt ");
        const auto samples = text.find ("data");

        if (format == std::string_view::npos || samples == std::string_view::npos || samples + 8 > bytes.getSize())
            throw fail();

        // The format chunk's block alignment: the bytes of one frame.
        const auto frameBytes = static_cast<std::uint64_t> (data[format + 20] | (data[format + 21] << 8));
        // Two channels of 24 bits give 6 bytes a frame, so 1000 frames claim 6000 data bytes.
        const auto dataBytes = frames * frameBytes;
        const auto fileBytes = samples + 8 + dataBytes;

        // The RIFF size excludes its own 8-byte header and must fit in 32 bits.
        if (fileBytes - 8 > 0xffffffffu)
            throw std::runtime_error ("a WAV file holds at most 4 GiB");

        const auto putLittleEndian32 = [data] (std::size_t at, std::uint64_t value)
        {
            for (std::size_t i = 0; i < 4; ++i)
                data[at + i] = static_cast<std::uint8_t> ((value >> (8 * i)) & 0xff);
        };

        putLittleEndian32 (4, fileBytes - 8);
        putLittleEndian32 (samples + 4, dataBytes);

        // Keeps only the bytes up to and including the data chunk's header; the old samples are
        // dropped, and resize_file then extends the file with zeros.
        if (! file.replaceWithData (bytes.getData(), samples + 8))
            throw std::runtime_error ("cannot rewrite " + kalvor::studio::utf8Of (wavFile));

        std::filesystem::resize_file (wavFile, fileBytes);
    }

    namespace
    {
        // Returns the low `bytes` bytes of value, least significant first: 48000 (0xBB80) with 4
        // bytes gives 0x80, 0xBB, 0x00, 0x00.
        std::string littleEndian (std::uint32_t value, int bytes)
        {
            std::string text;

            for (int i = 0; i < bytes; ++i)
                text += static_cast<char> ((value >> (8 * i)) & 0xff);

            return text;
        }

        /** A RIFF chunk of that body; `statedSize` overrides the size its header states. */
        std::string riffChunk (std::string_view id, const std::string& body, std::optional<std::uint32_t> statedSize = {})
        {
            return std::string (id) + littleEndian (statedSize.value_or (static_cast<std::uint32_t> (body.size())), 4) + body;
        }

        std::string wavOf (const std::string& chunks)
        {
            // The RIFF size counts the "WAVE" tag and the chunks, but not the first eight bytes.
            return "RIFF" + littleEndian (static_cast<std::uint32_t> (4 + chunks.size()), 4) + "WAVE" + chunks;
        }
    } // namespace

    // Writes five small files into the folder and returns their paths in order. tiny.flac comes
    // from fixed bytes; the four WAV files have no data chunk, a data chunk before fmt, or a fmt
    // or LIST chunk whose header states a size of 0xffffffff.
    std::vector<std::filesystem::path> writeRecordingsWithoutSamples (const std::filesystem::path& folder)
    {
        // PCM, one channel at 48 kHz, two bytes a frame of 16 bits; then four loud samples.
        const auto format = littleEndian (1, 2) + littleEndian (1, 2) + littleEndian (48000, 4) + littleEndian (96000, 4) + littleEndian (2, 2) + littleEndian (16, 2);
        const auto samples = littleEndian (0x4000, 2) + littleEndian (0xc000, 2) + littleEndian (0x4000, 2) + littleEndian (0xc000, 2);

        juce::MemoryBlock flac;
        flac.loadFromHexString ("664c6143000000221000f3ff00000003700020312e342e322032303232313a3032320100000061430006000000ffffffffff130000004f0bb803700000002096f4322c8804b5");

        const std::pair<const char*, std::string> files[] = {
            { "tiny.flac", std::string (static_cast<const char*> (flac.getData()), flac.getSize()) },
            { "no data.wav", wavOf (riffChunk ("fmt ", format)) },
            { "data first.wav", wavOf (riffChunk ("data", samples) + riffChunk ("fmt ", format)) },
            { "huge fmt.wav", wavOf (riffChunk ("fmt ", format, 0xffffffffu) + riffChunk ("data", samples)) },
            { "huge LIST.wav", wavOf (riffChunk ("fmt ", format) + riffChunk ("LIST", "INFO", 0xffffffffu) + riffChunk ("data", samples)) },
        };

        std::vector<std::filesystem::path> paths;

        for (const auto& [name, bytes] : files)
        {
            paths.push_back (folder / name);
            writeFile (paths.back(), bytes);
        }

        return paths;
    }

    // Reads every frame of the file into one buffer and reports its sample rate and bit depth; it
    // throws when none of JUCE's basic formats accepts the file.
    ReadAudioFile readAudioFile (const std::filesystem::path& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (kalvor::studio::fileOf (file)));

        if (reader == nullptr)
            throw std::runtime_error ("No audio reader takes " + kalvor::studio::utf8Of (file));

        ReadAudioFile result;
        result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
        return result;
    }
} // namespace kalvor::testsupport
