#include "sound/AudioFileReading.h"

#include "app/RegularFiles.h"

#include <algorithm>
#include <limits>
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
            for (auto position = end; position > start; --position)
                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                    if (audio.getSample (channel, position - 1) != 0.0f)
                        return position;

            return start;
        }
    } // namespace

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
            return count;
        }

        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        /** True when the decoder has asked for bytes past the end since the last forget(). */
        bool ranDry() const { return askedPastTheEnd; }
        void forget() { askedPastTheEnd = false; }

    private:
        std::unique_ptr<juce::InputStream> source;
        bool askedPastTheEnd = false;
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
            noticing.forget();
            return std::unique_ptr<OpenedAudioFile> (new OpenedAudioFile (std::move (reader), noticing, fileSize));
        }

        return nullptr;
    }

    OpenedAudioFile::OpenedAudioFile (std::unique_ptr<juce::AudioFormatReader> readerToUse, EndNoticingStream& streamToWatch, juce::int64 size)
        : reader (std::move (readerToUse)), stream (streamToWatch), fileSize (size)
    {
    }

    OpenedAudioFile::~OpenedAudioFile() = default;

    juce::AudioBuffer<float> OpenedAudioFile::readAll (int channels)
    {
        const bool uncompressed = reader->getFormatName() == "WAV file" || reader->getFormatName() == "AIFF file";
        return uncompressed ? readUncompressed (channels) : readCompressed (channels);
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

    juce::AudioBuffer<float> OpenedAudioFile::readUncompressed (int channels)
    {
        const auto length = lengthHeldUncompressed();

        if (length > maxBufferLength)
            throw std::runtime_error ("file length too big");

        juce::AudioBuffer<float> audio (channels, static_cast<int> (length));
        const bool readRight = reader->numChannels > 1;

        for (int position = 0; position < audio.getNumSamples(); position += pieceLength)
            reader->read (&audio, position, std::min (pieceLength, audio.getNumSamples() - position), position, true, readRight);

        return audio;
    }

    juce::AudioBuffer<float> OpenedAudioFile::readCompressed (int channels)
    {
        const auto claimed = std::max<juce::int64> (reader->lengthInSamples, 0);

        if (claimed > maxBufferLength)
            throw std::runtime_error ("file length too big");

        const auto firstRoom = std::min (claimed, std::max<juce::int64> (pieceLength, std::min (fileSize * roomPerCompressedByte, mostFirstRoom)));
        juce::AudioBuffer<float> audio (channels, static_cast<int> (firstRoom));
        const bool readRight = reader->numChannels > 1;
        juce::int64 position = 0;

        while (position < claimed)
        {
            const auto count = static_cast<int> (std::min<juce::int64> (pieceLength, claimed - position));

            if (position + count > audio.getNumSamples())
            {
                const auto room = std::min (claimed, std::max<juce::int64> (2 * static_cast<juce::int64> (audio.getNumSamples()), position + count));
                audio.setSize (channels, static_cast<int> (room), true, false, false);
            }

            stream.forget();
            reader->read (&audio, static_cast<int> (position), count, position, true, readRight);

            // The decoder ran dry inside this piece although the header claims more: the
            // file holds less than it says, and what follows its last sound is the
            // reader's silence, not the file's.
            if (stream.ranDry() && position + count < claimed)
            {
                position = endOfSound (audio, static_cast<int> (position), static_cast<int> (position) + count);
                break;
            }

            position += count;
        }

        audio.setSize (channels, static_cast<int> (position), true, false, false);
        return audio;
    }
} // namespace audiofiles
