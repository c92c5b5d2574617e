#include "sound/AudioFileReading.h"

#include "app/RegularFiles.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <new>
#include <stdexcept>

namespace audiofiles
{
    namespace
    {
        constexpr juce::int64 maxBufferLength = std::numeric_limits<int>::max();

        /** The samples read per call: the buffer of a compressed file grows by no more
            than what has arrived, however much its header claims. */
        constexpr int pieceLength = 1 << 16;

        /** How many sample frames a byte of a compressed file is first given room for, and
            the most room given before anything is decoded (about a minute and a half at
            48 kHz). Recorded audio packs well below one frame per byte; a longer file, or
            one of long silence, has its buffer grow as it is decoded. */
        constexpr juce::int64 roomPerCompressedByte = 16;
        constexpr juce::int64 mostFirstRoom = 1 << 22;

        /** The most sample frames a decoder may give for each byte it has taken from the
            file. FLAC packs densest where a block of up to 65535 frames of one constant
            value is a frame of a dozen bytes: some 5500 frames a byte, with any channel
            count. A decoder that gives more has stopped decoding and hands out silence
            of its own, as the framework's FLAC reader does once its decoder has given up
            or reached the end during opening, without ever asking for more bytes. */
        constexpr juce::int64 mostFramesPerByte = 8192;

        /** Whether the framework opened the file with a channel count a buffer can have. A WAV
            header states at most 65535 channels, but the framework reads a count from 32768 up
            as a negative number turned into one of some four billion, which as a buffer's
            channel count would corrupt memory; a count of 0 leaves nothing to read. */
        bool hasUsableChannels (const juce::AudioFormatReader& reader)
        {
            constexpr unsigned int mostChannelsAHeaderStates = 65535;
            return reader.numChannels > 0 && reader.numChannels <= mostChannelsAHeaderStates;
        }

        /** One past the last sample in [start, end) that is not silent in some channel; start
            when all are. */
        int endOfSound (const juce::AudioBuffer<float>& audio, int start, int end)
        {
            // A reader's silence can run to millions of samples: whole silent blocks are
            // passed over at the framework's vector speed.
            constexpr int block = 4096;

            while (end - start > block && audio.getMagnitude (end - block, block) == 0.0f)
                end -= block;

            for (auto position = end; position > start; --position)
                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                    if (audio.getSample (channel, position - 1) != 0.0f)
                        return position;

            return start;
        }
    } // namespace

    std::string tooLongToLoad (const juce::String& fileName)
    {
        constexpr double stereoFramesPerMinute = 2 * 48000.0 * 60.0;
        return fmt::format ("{} is too long to load: a track holds at most {} samples over all its channels ({} minutes of stereo at 48 kHz)",
                            fileName.toStdString(),
                            mostSamplesPerTrack,
                            static_cast<juce::int64> (static_cast<double> (mostSamplesPerTrack) / stereoFramesPerMinute));
    }

    std::string cannotRead (const juce::String& fileName)
    {
        return fmt::format ("{} is not an audio file Studio can read", fileName.toStdString());
    }

    /** The file's bytes as a decoder reads them, noticing when the decoder asks for more
        after the last one: it has then decoded all there is, and whatever a reader hands
        out beyond that is its own silence. */
    class EndNoticingStream : public juce::InputStream
    {
    public:
        explicit EndNoticingStream (std::unique_ptr<juce::InputStream> sourceToUse) : source (std::move (sourceToUse)) {}

        juce::int64 getTotalLength() override { return source->getTotalLength(); }

        bool isExhausted() override
        {
            const auto exhausted = source->isExhausted();
            askedPastTheEnd = askedPastTheEnd || exhausted;
            return exhausted;
        }

        int read (void* destination, int maxBytes) override
        {
            const auto count = source->read (destination, maxBytes);
            askedPastTheEnd = askedPastTheEnd || (maxBytes > 0 && count <= 0);
            bytesTaken += std::max (count, 0);
            return count;
        }

        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        /** True when the decoder has asked for bytes past the end since the last forget(). */
        bool ranDry() const { return askedPastTheEnd; }
        void forget() { askedPastTheEnd = false; }

        /** Every byte the decoder has been given, opening included. */
        juce::int64 taken() const { return bytesTaken; }

    private:
        std::unique_ptr<juce::InputStream> source;
        bool askedPastTheEnd = false;
        juce::int64 bytesTaken = 0;
    };

    std::unique_ptr<OpenedAudioFile> OpenedAudioFile::open (const juce::File& file, juce::AudioFormatManager& formats)
    {
        // One open, judged on the handle: a FIFO is not waited for, a device has no end,
        // and every byte the decoder reads comes from the file that was judged.
        auto opened = kalvor::studio::openRegularFile (file, kalvor::studio::anySize);
        if (opened.access != kalvor::studio::FileAccess::readable)
            return nullptr;

        return open (std::move (opened.stream), file, formats);
    }

    std::unique_ptr<OpenedAudioFile> OpenedAudioFile::open (std::unique_ptr<juce::InputStream> input, const juce::File& file, juce::AudioFormatManager& formats)
    {
        const auto fileSize = input->getTotalLength();
        auto stream = std::make_unique<EndNoticingStream> (std::move (input));

        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);

            if (! format->canHandleFile (file) || ! stream->setPosition (0))
                continue;

            std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));

            if (reader == nullptr)
                continue;

            auto& noticing = *stream.release(); // the reader's now
            if (! hasUsableChannels (*reader))
                return nullptr;

            // Whatever opening the file read (the framework may scan a file for its length) is no reading of audio.
            const auto openingRanDry = noticing.ranDry();
            noticing.forget();
            std::unique_ptr<OpenedAudioFile> opened (new OpenedAudioFile (std::move (reader), noticing, fileSize));
            opened->fileName = file.getFileName();
            opened->lengthIsStated = ! openingRanDry;
            return opened;
        }

        return nullptr;
    }

    OpenedAudioFile::OpenedAudioFile (std::unique_ptr<juce::AudioFormatReader> readerToUse, EndNoticingStream& streamToWatch, juce::int64 size)
        : reader (std::move (readerToUse)), stream (streamToWatch), fileSize (size)
    {
    }

    OpenedAudioFile::~OpenedAudioFile() = default;

    juce::AudioBuffer<float> OpenedAudioFile::readAll (int channels, juce::int64 mostSamples)
    {
        const bool uncompressed = reader->getFormatName() == "WAV file" || reader->getFormatName() == "AIFF file";

        juce::AudioBuffer<float> audio;

        try
        {
            audio = uncompressed ? readUncompressed (channels, mostSamples) : readCompressed (channels, mostSamples);
        }
        catch (const std::bad_alloc&)
        {
            throw std::runtime_error (fmt::format ("There is not enough memory to load {}", fileName.toStdString()));
        }

        // A header the framework takes although it leads to no audio (no data chunk, or one
        // passed before the format was known), or a decoder that gives up at once: a track
        // or layer of no samples would pass for a loaded one.
        if (audio.getNumSamples() == 0)
            throw std::runtime_error (cannotRead (fileName));

        return audio;
    }

    juce::int64 OpenedAudioFile::lengthHeldUncompressed() const
    {
        // A header is taken at its word only up to what the file's size allows: a damaged
        // or cut-short file whose header claims gigabytes would otherwise have the importer
        // allocate, and fill with silence, a buffer of that size.
        const auto channels = static_cast<juce::int64> (reader->numChannels);
        const auto bytesPerFrame = channels * ((static_cast<juce::int64> (reader->bitsPerSample) + 7) / 8);
        const auto mostThatFits = bytesPerFrame > 0 ? fileSize / bytesPerFrame : 0;
        return std::clamp<juce::int64> (reader->lengthInSamples, 0, mostThatFits);
    }

    juce::AudioBuffer<float> OpenedAudioFile::readUncompressed (int channels, juce::int64 mostSamples)
    {
        const auto length = lengthHeldUncompressed();

        if (length > maxBufferLength)
            throw std::runtime_error ("file length too big");

        if (length > mostSamples / channels)
            throw std::runtime_error (tooLongToLoad (fileName));

        juce::AudioBuffer<float> audio (channels, static_cast<int> (length));
        const bool readRight = reader->numChannels > 1;

        for (int position = 0; position < audio.getNumSamples(); position += pieceLength)
            reader->read (&audio, position, std::min (pieceLength, audio.getNumSamples() - position), position, true, readRight);

        return audio;
    }

    bool OpenedAudioFile::decoderStopped (juce::int64 framesRead) const
    {
        return stream.ranDry() || framesRead > mostFramesPerByte * stream.taken();
    }

    juce::AudioBuffer<float> OpenedAudioFile::readCompressed (int channels, juce::int64 mostSamples)
    {
        const auto claimed = std::max<juce::int64> (reader->lengthInSamples, 0);

        if (claimed > maxBufferLength)
            throw std::runtime_error ("file length too big");

        // A length the header states is believed: past the bound, the file is refused
        // before anything is decoded, where decoding up to the bound only to refuse it
        // then took seconds and gigabytes.
        if (lengthIsStated && claimed > mostSamples / channels)
            throw std::runtime_error (tooLongToLoad (fileName));

        // Any other claim is no reason to hold more than a track may: the buffer stops
        // there, and whether the file goes on is then asked of the decoder.
        const auto limit = std::min (claimed, mostSamples / channels);
        const auto firstRoom = std::min (limit, std::max<juce::int64> (pieceLength, std::min (fileSize * roomPerCompressedByte, mostFirstRoom)));
        juce::AudioBuffer<float> audio (channels, static_cast<int> (firstRoom));
        const bool readRight = reader->numChannels > 1;
        juce::int64 position = 0;

        while (position < limit)
        {
            const auto count = static_cast<int> (std::min<juce::int64> (pieceLength, limit - position));

            if (position + count > audio.getNumSamples())
            {
                const auto room = std::min (limit, std::max<juce::int64> (2 * static_cast<juce::int64> (audio.getNumSamples()), position + count));
                audio.setSize (channels, static_cast<int> (room), true, false, false);
            }

            stream.forget();
            reader->read (&audio, static_cast<int> (position), count, position, true, readRight);

            // The decoder ran dry, or stopped taking bytes, inside this piece although the
            // header claims more: the file holds less than it says, and what follows its
            // last sound is the reader's silence, not the file's.
            if (decoderStopped (position + count) && position + count < claimed)
            {
                position = endOfSound (audio, 0, static_cast<int> (position) + count);
                audio.setSize (channels, static_cast<int> (position), true, false, false);
                return audio;
            }

            position += count;
        }

        if (position < claimed && audioFollows (channels, position))
            throw std::runtime_error (tooLongToLoad (fileName));

        audio.setSize (channels, static_cast<int> (position), true, false, false);
        return audio;
    }

    bool OpenedAudioFile::audioFollows (int channels, juce::int64 position)
    {
        // One more piece, decoded aside: sound in it, or a decoder still at work on the
        // file, is audio beyond what the track may hold.
        juce::AudioBuffer<float> next (channels, pieceLength);
        stream.forget();
        reader->read (&next, 0, pieceLength, position, true, reader->numChannels > 1);
        return endOfSound (next, 0, pieceLength) > 0 || ! decoderStopped (position + pieceLength);
    }
} // namespace audiofiles
