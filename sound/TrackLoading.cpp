// Reading a track's audio: individual hit files laid end to end, or one long recording.

#include "sound/Track.h"

#include "app/Logging.h"
#include "app/platform/PlatformFiles.h"
#include "sound/FileNameOrder.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace
{
    constexpr juce::int64 maxBufferLength = std::numeric_limits<int>::max();

    // No compressed format the importer reads packs more sample frames into a byte: a FLAC
    // frame holds at most 65536 frames, and at that block size it takes at least 12 bytes
    // (an eight-byte header, a constant subframe of at least two bytes, a two-byte checksum).
    constexpr juce::int64 maxFramesPerCompressedByte = 65536 / 12;

    /** The file's length in samples as far as the file can hold it. A header is taken at
        its word only up to what the file's size allows: a damaged or cut-short file whose
        header claims gigabytes would otherwise have the importer allocate, and fill with
        silence, a buffer of that size. Sound files give their own length. */
    juce::int64 lengthHeld (const juce::AudioFormatReader& reader, const juce::File& file)
    {
        const auto fileSize = file.getSize();
        const auto channels = static_cast<juce::int64> (std::max (1u, reader.numChannels));
        const bool uncompressed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";

        juce::int64 mostThatFits = 0;

        if (uncompressed)
        {
            const auto bytesPerFrame = channels * ((static_cast<juce::int64> (reader.bitsPerSample) + 7) / 8);
            mostThatFits = bytesPerFrame > 0 ? fileSize / bytesPerFrame : 0;
        }
        else
        {
            mostThatFits = fileSize > std::numeric_limits<juce::int64>::max() / maxFramesPerCompressedByte
                               ? std::numeric_limits<juce::int64>::max()
                               : fileSize * maxFramesPerCompressedByte;
        }

        return std::clamp<juce::int64> (reader.lengthInSamples, 0, mostThatFits);
    }

    /** Whether the framework opened the file with a channel count a buffer can have. A WAV
        header states at most 65535 channels, but the framework reads a count from 32768 up
        as a negative number turned into one of some four billion, which as a buffer's
        channel count would corrupt memory; a count of 0 leaves nothing to read. */
    bool isReadable (const std::unique_ptr<juce::AudioFormatReader>& reader)
    {
        constexpr unsigned int mostChannelsAHeaderStates = 65535;
        return reader != nullptr && reader->numChannels > 0 && reader->numChannels <= mostChannelsAHeaderStates;
    }

    /** Reads the first `length` samples of a file into the buffer at `offset`: the first
    channel, and the second when the file has more than one. */
    void readInto (juce::AudioFormatReader& reader, int length, juce::AudioBuffer<float>& audio, int offset)
    {
        reader.read (&audio, offset, length, 0, true, reader.numChannels > 1);
    }

    std::string describeRate (double sampleRate)
    {
        return fmt::format ("{} Hz", sampleRate);
    }
} // namespace

void Track::loadTrackFiles (juce::Array<juce::URL> trackFiles)
{
    if (trackFiles.isEmpty())
        return;

    if (trackFiles.size() > 1)
        std::sort (trackFiles.begin(), trackFiles.end(), [] (const juce::URL& a, const juce::URL& b)
                   { return naturalCompare (a, b) < 0; });

    files = trackFiles;

    std::vector<FileNameParts> nameParts (static_cast<std::size_t> (files.size()));

    for (int i = 0; i + 1 < files.size(); ++i)
    {
        auto [first, second] = fileNameDifference (files.getReference (i), files.getReference (i + 1));
        nameParts[static_cast<std::size_t> (i)] = std::move (first);
        nameParts[static_cast<std::size_t> (i) + 1] = std::move (second);
    }

    studiolog::debug ("loading audio files:");

    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<juce::int64> lengths;
    juce::int64 total = 0;

    for (const auto& url : files)
    {
        const auto file = url.getLocalFile();
        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

        if (! isReadable (reader))
            throw std::runtime_error (fmt::format ("Can't find: {}", file.getFileName().toStdString()));

        // Hits of one sound are cut, compared and exported at one rate; a file at
        // another rate would play at the wrong pitch and length.
        if (! readers.empty() && reader->sampleRate != readers.front()->sampleRate)
            throw std::runtime_error (fmt::format ("{} is recorded at {}, but {} is at {}: all files of a sound must have the same sample rate",
                                                   file.getFileName().toStdString(),
                                                   describeRate (reader->sampleRate),
                                                   files.getReference (0).getLocalFile().getFileName().toStdString(),
                                                   describeRate (readers.front()->sampleRate)));

        lengths.push_back (lengthHeld (*reader, file));
        total += lengths.back();

        if (total > maxBufferLength)
            throw std::runtime_error ("file length too big");

        readers.push_back (std::move (reader));
    }

    totalLength = static_cast<int> (total);
    sampleRate = readers.front()->sampleRate;
    chops->clear();
    buffer = std::make_shared<juce::AudioBuffer<float>> (static_cast<int> (readers.front()->numChannels), totalLength);

    int offset = 0;

    for (std::size_t i = 0; i < readers.size(); ++i)
    {
        const auto length = static_cast<int> (lengths[i]);
        readInto (*readers[i], length, *buffer, offset);

        auto chop = std::make_shared<Chop>();
        chop->start = offset;
        chop->end = offset + length;
        chop->length = length;
        chop->active = true;
        chop->namePrefix = nameParts[i].prefix;
        chop->nameNumber = nameParts[i].number;
        chop->level = -100.0;
        chop->rrShift = 0;
        chop->fileName = files.getReference (static_cast<int> (i)).getLocalFile().getFileName().toStdString();
        (*chops)[offset] = std::move (chop);
        offset += length;
    }

    name = chops->begin()->second->namePrefix;

    // Files that no number tells apart keep their whole names as prefixes; the track is
    // named after the sound, not after the file's format.
    if (const auto extension = files.getReference (0).getLocalFile().getFileExtension().toStdString();
        ! extension.empty() && name.size() > extension.size() && name.ends_with (extension))
        name.erase (name.size() - extension.size());

    if (name.empty() && files.size() == 1)
        name = files.getReference (0).getLocalFile().getFileNameWithoutExtension().toStdString();

    individualWavs = true;
}

void Track::loadLongWav (const juce::URL& url)
{
    const auto file = url.getLocalFile();
    name = file.getFileNameWithoutExtension().toStdString();

    const auto path = file.getFullPathName().toStdString();

    if (path.empty() || ! kalvor::studio::platform::entryExists (path))
        throw std::runtime_error (fmt::format ("{} does not exist", path));

    files.add (url);

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (! isReadable (reader))
        throw std::runtime_error (fmt::format ("{} is not an audio file Studio can read", file.getFileName().toStdString()));

    const auto length = lengthHeld (*reader, file);

    if (length > maxBufferLength)
        throw std::runtime_error ("file length too big");

    totalLength = static_cast<int> (length);
    buffer = std::make_shared<juce::AudioBuffer<float>> (static_cast<int> (reader->numChannels), totalLength);
    sampleRate = reader->sampleRate;
    readInto (*reader, totalLength, *buffer, 0);
    clearRmsCache();
    individualWavs = false;
}
